// Cost of the engine's frame and of object churn.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/engine.h"

namespace {

// Small per-frame work, as typical game components do.
struct Spinner : eng::Component {
  float angle = 0;
  void OnFrame() override { angle += GetEngine().GetClock().FrameTime_s(); }
};
struct Stepper : eng::Component {
  float y = 0;
  void OnPhysicsStep() override { y -= 0.1f; }
};
struct Follower : eng::Component {
  float x = 0;
  void OnAfterFrame() override { x += 1; }
};
struct Plain : eng::Component {};

// One 60 Hz frame of a scene of 1,000 objects with 3 components each.
void BM_Frame1000Objects(benchmark::State& state) {
  eng::Engine engine;
  for (int i = 0; i < 1000; ++i) {
    eng::Object* o = engine.CreateObject("obj");
    o->AddComponent<Spinner>();
    o->AddComponent<Stepper>();
    o->AddComponent<Follower>();
  }
  engine.RunFrame(1.0f / 60.0f);
  for (auto _ : state) engine.RunFrame(1.0f / 60.0f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame1000Objects);

// Create an object with 5 components and destroy it (callbacks and release included).
void BM_CreateDestroy5Components(benchmark::State& state) {
  eng::Engine engine;
  for (auto _ : state) {
    eng::Object* o = engine.CreateObject("obj");
    o->AddComponent<Spinner>();
    o->AddComponent<Stepper>();
    o->AddComponent<Follower>();
    o->AddComponent<Plain>();
    o->AddComponent<Plain>();
    engine.DestroyNow(o);
    engine.RunFrame(0);  // the end-of-frame phase releases it
  }
}
BENCHMARK(BM_CreateDestroy5Components);

}  // namespace

namespace {
// Moving the root of a chain of `depth` objects, then reading the leaf's world
// position: linear in the depth (the world poses are cached per object).
void BM_LeafPositionAfterRootMove(benchmark::State& state) {
  eng::Engine engine;
  eng::Object* root = engine.CreateObject("root");
  eng::Object* leaf = root;
  for (int i = 1; i < state.range(0); ++i) {
    leaf = engine.CreateObject("link", leaf);
    leaf->SetLocalPosition({0, 1, 0});
    leaf->SetLocalRotation(eng::Quat::AngleAxis(5, eng::Vec3::Up()));
  }
  float x = 0;
  for (auto _ : state) {
    root->SetLocalPosition({x += 0.01f, 0, 0});
    benchmark::DoNotOptimize(leaf->Position());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LeafPositionAfterRootMove)->RangeMultiplier(4)->Range(4, 256)->Complexity();

// Reading the world position of every object of a 1,000-object, four-deep scene
// whose roots do not move (the cached case).
void BM_ReadWorldPoses1000(benchmark::State& state) {
  eng::Engine engine;
  std::vector<eng::Object*> all;
  for (int r = 0; r < 250; ++r) {
    eng::Object* o = engine.CreateObject("r");
    all.push_back(o);
    for (int d = 1; d < 4; ++d) all.push_back(o = engine.CreateObject("c", o));
  }
  for (auto _ : state)
    for (eng::Object* o : all) benchmark::DoNotOptimize(o->Position());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_ReadWorldPoses1000);
}  // namespace

namespace {
// N fighters shaped like the puppet prefab (a root, a model, hips, a body with
// head and arms, legs; a mesh leaf under each part: 25 objects, 14 inner):
// every root moves, then the inner objects' world poses are read, as the
// physics step does. /0: read lazily; /1: after the engine's pose pass.
void BM_FighterPoses(benchmark::State& state) {
  const bool pass = state.range(1) != 0;
  eng::Engine engine;
  std::vector<eng::Object*> roots, inner;
  for (int f = 0; f < state.range(0); ++f) {
    eng::Object* root = engine.CreateObject("Puppet");
    roots.push_back(root);
    auto make = [&](const char* name, eng::Object* parent) {
      eng::Object* o = engine.CreateObject(name, parent);
      o->SetLocalPosition({0.1f, 0.3f, 0.05f});
      o->SetLocalRotation(eng::Quat::AngleAxis(10, {1, 0, 0}));
      inner.push_back(o);
      engine.CreateObject("Mesh", o);
      return o;
    };
    eng::Object* model = engine.CreateObject("Model", root);
    eng::Object* hips = engine.CreateObject("Hips", model);
    inner.push_back(model);
    inner.push_back(hips);
    eng::Object* body = make("Body", hips);
    make("Head", body);
    make("FistL", make("ArmL", body));
    eng::Object* arm_r = make("ArmR", body);
    make("FistR", arm_r);
    make("Club", arm_r);
    make("FootL", make("LegL", hips));
    make("FootR", make("LegR", hips));
  }
  float x = 0;
  for (auto _ : state) {
    x += 0.01f;
    for (eng::Object* r : roots) r->SetLocalPosition({x, 0, 0});
    if (pass) engine.UpdateWorldPoses();
    for (eng::Object* o : inner) benchmark::DoNotOptimize(o->World());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inner.size()));
}
BENCHMARK(BM_FighterPoses)->ArgsProduct({{21, 101}, {0, 1}});
}  // namespace
