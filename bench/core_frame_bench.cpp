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
