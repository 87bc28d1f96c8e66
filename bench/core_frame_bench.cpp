// Cost of the engine's frame and of object churn.
#include <benchmark/benchmark.h>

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
