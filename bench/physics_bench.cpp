// Cost of one physics step in a battle: N puppet-like groups of colliders on a
// floor, each with 6 body-part triggers, 5 swept weapon triggers (fists, feet,
// a club) and a character mover, limbs swinging fast and puppets shuffling in
// small circles close enough that neighbours' limbs and capsules meet.
//
//   BM_PhysicsStep/N  the physics system's step alone (sync, detect, deliver),
//                     limbs swung by the loop, movers standing
//   BM_BattleStep/N   a whole frame of one physics step: each puppet swings its
//                     limbs and moves its mover in OnPhysicsStep, then the system steps
//
// Counters: callbacks per step (OnTriggerEntered / OnCollisionEntered calls:
// two per entry), allocs per step (heap allocations in the timed loop,
// Bullet's included, per step).
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Counting replacements of the global allocation functions, on malloc/free.
namespace {
void* Allocate(std::size_t n, std::size_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = align <= alignof(std::max_align_t) ? std::malloc(n ? n : 1)
                                               : std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}
void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) { return Allocate(n, 0); }
void* operator new[](std::size_t n) { return Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

// Bullet allocates through its own hooks (malloc by default): count those too.
namespace {
void* BulletAllocate(std::size_t n) { return Allocate(n, 0); }
const bool g_bullet_counted = [] {
  btAlignedAllocSetCustom(&BulletAllocate, &Release);
  return true;
}();
}  // namespace

namespace {

constexpr int kWorld = 0;
constexpr int kBody = 8;
constexpr int kWeapon = 9;
constexpr int kMover = 10;
constexpr float kDt_s = eng::Clock::kPhysicsStep_s;
constexpr float kSpacing_m = 0.9f;  // between neighbouring puppets: limbs and weapons reach the neighbours

long g_entries = 0;

// On every part, as the game's hit handlers will be.
struct HitCounter : eng::Component, eng::ContactReceiver {
  void OnTriggerEntered(eng::Collider&) override { ++g_entries; }
  void OnCollisionEntered(eng::Collider&) override { ++g_entries; }
};

// Swings the limbs: shoulders and hips about x, ±60° at 1.6 Hz (a fist moves ~0.1 m per step).
struct Swing {
  std::vector<eng::Object*> joints;
  float phase = 0;
  float time_s = 0;
  void Advance() {
    time_s += kDt_s;
    for (std::size_t i = 0; i < joints.size(); ++i) {
      float sign = (i % 2) ? -1.0f : 1.0f;
      float angle_deg = 60.0f * sign * std::sin(2 * eng::kPi * 1.6f * time_s + phase);
      joints[i]->SetLocalRotation(eng::Quat::AngleAxis(angle_deg, eng::Vec3::Right()));
    }
  }
};

// The puppet controller's share: animation, and a shuffle towards a point that
// circles the puppet's home spot (0.25 m out, 2 s a turn) at up to 1 m/s, with
// gravity. Chasing a point round a fixed spot keeps the crowd the same over any
// number of steps, however the puppets push each other.
struct PuppetDriver : eng::Component {
  Swing swing;
  eng::CharacterMover* mover = nullptr;
  eng::Vec3 home;
  float fall_mps = 0;
  void OnPhysicsStep() override {
    swing.Advance();
    fall_mps = mover->IsGrounded() ? 9.81f * kDt_s : fall_mps + 9.81f * kDt_s;
    float a = 2 * eng::kPi * 0.5f * swing.time_s + swing.phase;
    eng::Vec3 to = home + eng::Vec3{0.25f * std::cos(a), 0, 0.25f * std::sin(a)} - Owner()->Position();
    to.y = 0;
    constexpr float kStep_m = 1.0f * kDt_s;
    if (to.Length() > kStep_m) to = to.Normalized() * kStep_m;
    mover->Move({to.x, -fall_mps * kDt_s, to.z});
  }
};

template <class C>
C* Attach(eng::Object* o, int layer, bool sweep) {
  o->AddComponent<HitCounter>();
  C* c = o->AddComponent<C>();
  c->is_trigger = true;
  c->layer = layer;
  c->sweep = sweep;
  return c;
}

eng::Object* Child(eng::Engine& e, eng::Object* parent, eng::Vec3 local) {
  eng::Object* o = e.CreateObject("part", parent);
  o->SetLocalPosition(local);
  return o;
}

// One puppet: a mover on the root and a small skeleton with 6 body triggers
// and 5 weapons; returns the joints to swing.
Swing BuildPuppet(eng::Engine& e, eng::Vec3 feet, float phase, eng::CharacterMover*& mover) {
  eng::Object* root = e.CreateObject("puppet");
  root->SetPosition(feet);
  mover = root->AddComponent<eng::CharacterMover>();
  mover->center = {0, 0.9f, 0};
  mover->layer = kMover;

  eng::Object* hips = Child(e, root, {0, 0.95f, 0});
  eng::Object* chest = Child(e, hips, {0, 0.35f, 0});
  eng::Object* head = Child(e, chest, {0, 0.35f, 0});
  Attach<eng::BoxCollider>(hips, kBody, false)->size = {0.35f, 0.25f, 0.2f};
  Attach<eng::BoxCollider>(chest, kBody, false)->size = {0.4f, 0.4f, 0.25f};
  Attach<eng::SphereCollider>(head, kBody, false)->radius = 0.12f;

  Swing swing;
  swing.phase = phase;
  for (float side : {-1.0f, 1.0f}) {
    eng::Object* shoulder = Child(e, chest, {0.25f * side, 0.15f, 0});
    eng::Object* upper = Child(e, shoulder, {0, -0.15f, 0.05f});
    auto* arm = Attach<eng::CapsuleCollider>(upper, kBody, false);
    arm->radius = 0.06f;
    arm->height = 0.35f;
    eng::Object* fist = Child(e, shoulder, {0, -0.55f, 0.1f});
    Attach<eng::SphereCollider>(fist, kWeapon, true)->radius = 0.06f;
    eng::Object* hip = Child(e, hips, {0.12f * side, -0.1f, 0});
    eng::Object* thigh = Child(e, hip, {0, -0.25f, 0});
    auto* leg = Attach<eng::CapsuleCollider>(thigh, kBody, false);
    leg->radius = 0.08f;
    leg->height = 0.45f;
    eng::Object* foot = Child(e, hip, {0, -0.8f, 0.08f});
    Attach<eng::SphereCollider>(foot, kWeapon, true)->radius = 0.07f;
    swing.joints.push_back(shoulder);
    swing.joints.push_back(hip);
    if (side > 0) {
      eng::Object* club = Child(e, fist, {0, 0, 0.3f});
      auto* c = Attach<eng::CapsuleCollider>(club, kWeapon, true);
      c->radius = 0.04f;
      c->height = 0.6f;
      c->direction = eng::CapsuleAxis::Z;
    }
  }
  return swing;
}

struct Battle {
  eng::Engine engine;
  std::vector<Swing> swings;  // BM_PhysicsStep swings them itself

  Battle(int puppets, bool drive) {
    eng::PhysicsWorld& physics = eng::PhysicsWorld::Of(engine);
    physics.SetLayersCollide(kBody, kBody, false);
    physics.SetLayersCollide(kBody, kWorld, false);
    physics.SetLayersCollide(kWeapon, kWeapon, false);
    physics.SetLayersCollide(kWeapon, kWorld, false);
    physics.SetLayersCollide(kMover, kBody, false);
    physics.SetLayersCollide(kMover, kWeapon, false);
    eng::Object* floor = engine.CreateObject("floor");
    floor->SetPosition({0, -0.5f, 0});
    floor->AddComponent<eng::BoxCollider>()->size = {200, 1, 200};

    int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(puppets))));
    for (int i = 0; i < puppets; ++i) {
      eng::Vec3 feet{static_cast<float>(i % columns) * kSpacing_m, 0, static_cast<float>(i / columns) * kSpacing_m};
      eng::CharacterMover* mover = nullptr;
      Swing swing = BuildPuppet(engine, feet, 0.7f * static_cast<float>(i), mover);
      if (drive) {
        auto* driver = mover->Owner()->AddComponent<PuppetDriver>();
        driver->swing = swing;
        driver->mover = mover;
        driver->home = feet;
      } else {
        swings.push_back(swing);
      }
    }
  }
};

void Report(benchmark::State& state, long entries_before, long allocs_before) {
  double steps = static_cast<double>(state.iterations());
  state.counters["callbacks/step"] = static_cast<double>(g_entries - entries_before) / steps;
  state.counters["allocs/step"] = static_cast<double>(g_allocations.load() - allocs_before) / steps;
  state.SetItemsProcessed(state.iterations());
}

void BM_PhysicsStep(benchmark::State& state) {
  Battle battle(static_cast<int>(state.range(0)), /*drive=*/false);
  eng::PhysicsWorld& physics = eng::PhysicsWorld::Of(battle.engine);
  for (int i = 0; i < 50; ++i) {  // settle: pairs, pools and scratch arrays reach their size
    for (Swing& s : battle.swings) s.Advance();
    physics.PhysicsStep(kDt_s);
  }
  long entries = g_entries, allocs = g_allocations.load();
  for (auto _ : state) {
    for (Swing& s : battle.swings) s.Advance();  // a few µs at 101 puppets
    physics.PhysicsStep(kDt_s);
  }
  Report(state, entries, allocs);
}
BENCHMARK(BM_PhysicsStep)->Arg(4)->Arg(21)->Arg(101)->Unit(benchmark::kMicrosecond);

void BM_BattleStep(benchmark::State& state) {
  Battle battle(static_cast<int>(state.range(0)), /*drive=*/true);
  for (int i = 0; i < 50; ++i) battle.engine.RunFrame(kDt_s);
  long entries = g_entries, allocs = g_allocations.load();
  for (auto _ : state) battle.engine.RunFrame(kDt_s);
  Report(state, entries, allocs);
}
BENCHMARK(BM_BattleStep)->Arg(4)->Arg(21)->Arg(101)->Unit(benchmark::kMicrosecond);

}  // namespace
