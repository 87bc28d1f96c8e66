// Callbacks that change the world while the engine is changing it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/handler.h"
#include "engine/core/log.h"

namespace {

// Hooks for each callback, so a test can make it do something awkward.
struct Hooked : eng::Component {
  // An empty hook is skipped, so a test sets just the one it needs; the component passes itself
  // in.
  std::function<void(Hooked&)> on_disable, on_destroy;
  int enabled = 0;  // OnEnable minus OnDisable
  int frames = 0;
  void OnEnable() override { ++enabled; }
  void OnDisable() override {
    // Counted before the hook runs, so a hook that switches the object back on takes the count 1
    // to 0 and back to 1.
    --enabled;
    if (on_disable) on_disable(*this);
  }
  void OnDestroy() override {
    if (on_destroy) on_destroy(*this);
  }
  void OnFrame() override { ++frames; }
  eng::Routine Forever() {
    while (true) co_await eng::NextFrame();
  }
};

class Mutation : public ::testing::Test {
 protected:
  eng::Engine engine;
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.RunFrame(1.0f / 60.0f);
  }
};

// The parent's component calls into a child's component while the whole tree is going down; both
// starts must be refused, even though fx is not the component whose OnDestroy is running.
TEST_F(Mutation, NothingStartsOnAComponentBeingDestroyed) {
  eng::Object* parent = engine.CreateObject("P");
  auto* health = parent->AddComponent<Hooked>();
  auto* fx = engine.CreateObject("Fx", parent)->AddComponent<Hooked>();
  eng::LogCapture logs;
  health->on_destroy = [fx](Hooked&) {
    EXPECT_FALSE(fx->StartRoutine(fx->Forever()));
    EXPECT_FALSE(fx->CallLater([] { FAIL() << "a call on a destroyed component ran"; }, 0.01f));
  };
  engine.DestroyNow(parent);
  // Three frames make 0.05 s, past the 0.01 s delay, so a call that had been queued after all
  // would run here and fail the test.
  Frames(3);  // (under ASan: nothing resumes on freed memory)
  EXPECT_EQ(engine.ObjectCount(), 0u);
}

TEST_F(Mutation, NoChildUnderADestroyedParent) {
  eng::Object* parent = engine.CreateObject("P");
  auto* c = parent->AddComponent<Hooked>();
  // Starts as a non-null value that is never dereferenced, so the null check below passes only if
  // the hook ran and CreateObject returned null.
  eng::Object* made = reinterpret_cast<eng::Object*>(1);
  c->on_destroy = [&](Hooked& self) { made = self.GetEngine().CreateObject("debris", self.Owner()); };
  eng::LogCapture logs;
  engine.DestroyNow(parent);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
  Frames(1);
  EXPECT_EQ(engine.Find("debris"), nullptr);
}

// The first child leaves the parent's child list from inside its own OnDisable, while
// SetActive(false) is still working through that list. A walk by plain index would then step over
// c1.
TEST_F(Mutation, DeactivationReachesEverySiblingWhenOneLeavesOnTheWay) {
  struct Case {
    const char* what;
    void (*leave)(Hooked&);
  } cases[] = {
      {"destroyed", [](Hooked& h) { h.GetEngine().DestroyNow(h.Owner()); }},
      {"re-parented", [](Hooked& h) { h.Owner()->SetParent(nullptr); }},
  };
  for (const auto& c : cases) {
    eng::Object* p = engine.CreateObject("P");
    auto* first = engine.CreateObject("c0", p)->AddComponent<Hooked>();
    auto* second = engine.CreateObject("c1", p)->AddComponent<Hooked>();
    first->on_disable = c.leave;
    p->SetActive(false);
    EXPECT_FALSE(second->Owner()->ActiveInHierarchy()) << c.what;
    EXPECT_EQ(second->enabled, 0) << c.what;
    // Clears the case's tree before the next one; a re-parented c0 is a root by now and stays
    // until the engine ends.
    engine.DestroyNow(p);
  }
}

// Component a turns the object on again before the switch-off has reached b, so b must see neither
// OnDisable nor a second OnEnable, and its routine must survive.
TEST_F(Mutation, SwitchedBackOnFromOnDisableStaysConsistent) {
  eng::Object* o = engine.CreateObject("O");
  auto* a = o->AddComponent<Hooked>();
  auto* b = o->AddComponent<Hooked>();
  auto routine = b->StartRoutine(b->Forever());
  a->on_disable = [](Hooked& h) {
    // Dropped first, so that a later switch-off does not turn the object on again.
    h.on_disable = nullptr;
    h.Owner()->SetActive(true);
  };
  o->SetActive(false);
  EXPECT_TRUE(o->ActiveInHierarchy());
  EXPECT_EQ(a->enabled, 1);
  EXPECT_EQ(b->enabled, 1);  // never switched off
  EXPECT_TRUE(routine.IsRunning());
  Frames(1);
  EXPECT_EQ(b->frames, 1);
}

// Each case feeds one bad scale or length, then an ordinary frame that must behave as on a new
// clock. Infinity times a scale of 0 is NaN, hence the separate case for it.
TEST(ClockInput, NonFiniteLengthsAndScalesNeverPoisonTheClock) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float scale, length_s;
  } cases[] = {{"infinite frame", 1, inf},        {"infinite frame at scale 0", 0, inf},
               {"NaN frame", 1, nan},             {"NaN scale", nan, 0.02f},
               {"infinite scale", inf, 0.0f},     {"negative frame", 1, -5}};
  for (const auto& c : cases) {
    eng::Clock clock;
    clock.SetTimeScale(c.scale);
    clock.BeginFrame(c.length_s);
    clock.SetTimeScale(1);
    EXPECT_EQ(clock.BeginFrame(0.02f), 1) << c.what;
    EXPECT_TRUE(std::isfinite(clock.Time_s())) << c.what;
  }
}

TEST(EngineCurrent, IsTheNewestLiveEngineWhateverOrderTheyEnd) {
  auto a = std::make_unique<eng::Engine>();
  auto b = std::make_unique<eng::Engine>();
  EXPECT_EQ(eng::Engine::CurrentOrNull(), b.get());
  eng::Engine* b_raw = b.get();
  // The older engine ends first, which must leave the newer one current.
  a.reset();
  EXPECT_EQ(eng::Engine::CurrentOrNull(), b_raw);
  b.reset();
  EXPECT_EQ(eng::Engine::CurrentOrNull(), nullptr);
}

TEST(EngineCurrent, ARoutineWaitsOnItsOwnEnginesClock) {
  struct Waiter : eng::Component {
    bool done = false;
    eng::Routine Run() {
      co_await eng::WaitSeconds(1.0f);
      done = true;
    }
  };
  eng::Engine older;
  auto* w = older.CreateObject("W")->AddComponent<Waiter>();
  eng::Engine newer;  // current from here on
  for (int i = 0; i < 100; ++i) newer.RunFrame(0.02f);  // two seconds on the newer clock only
  w->StartRoutine(w->Run());  // started while the newer engine is current
  // 40 frames of 0.02 s make 0.8 s, short of the 1 s wait; the 15 after them bring it to 1.1 s.
  // The margin on both sides keeps float rounding out of the result.
  for (int i = 0; i < 40; ++i) older.RunFrame(0.02f);
  EXPECT_FALSE(w->done);  // 0.8 s on its own clock
  for (int i = 0; i < 15; ++i) older.RunFrame(0.02f);
  EXPECT_TRUE(w->done);
}

TEST(HandlerIdentity, MemberOfABaseBindsAlikeThroughEitherType) {
  struct Other {
    virtual ~Other() = default;
    int pad = 0;
  };
  struct Listener {
    int calls = 0;
    void OnHit() { ++calls; }
  };
  struct Player : Other, Listener {};  // Listener is not the first base
  Player p;
  eng::Event<> ev;
  ev.Add(eng::Action::Bind(&p, &Listener::OnHit));
  ev.Invoke();
  // Listener's part of p lies at another address than p itself, yet this handler must equal the
  // one added through Player*. If Remove missed it, the second Invoke would take calls to 2.
  ev.Remove(eng::Action::Bind(static_cast<Listener*>(&p), &Listener::OnHit));
  ev.Invoke();
  EXPECT_EQ(p.calls, 1);
  EXPECT_TRUE(ev.Empty());
}

}  // namespace
