// Routines and delayed calls: waits, time scale 0, ending with the owner.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

// Each test starts coroutines on a Host component, steps a private engine by hand with RunFrame,
// and compares the strings those coroutines appended to a log. The log and the live-frame count
// belong to a Record; Host holds references into it, so both can be checked after the Host has
// been destroyed. Rig ties one Record, one engine and one Host together. The fixture inherits a
// Rig, and the table of ways to end a routine builds a new one for each case.
constexpr float kFrame_s = 1.0f / 60.0f;

// Counts live routine frames through a local whose destructor runs exactly once.
struct FrameGuard {
  // Not owned. The destructor writes through it, so the counter must outlive the routine frame.
  int* live;
  explicit FrameGuard(int* l) : live(l) { ++*live; }
  ~FrameGuard() { --*live; }
};

// Routine state lives outside the component, so it can be read after the component is gone.
struct Record {
  std::vector<std::string> log;
  int live_frames = 0;
};

class Host : public eng::Component {
 public:
  // Binds references into *r, so r must not be null and must outlive both this component and its
  // routine frames.
  explicit Host(Record* r) : log(r->log), live_frames(r->live_frames) {}
  std::vector<std::string>& log;
  int& live_frames;

  // Logs before it waits, so the log holds one entry more than the number of waits completed. The
  // loop has no exit: the guard's destructor runs when something destroys the suspended frame.
  eng::Routine Ticker(float period_s, bool real) {
    FrameGuard guard(&live_frames);
    for (int i = 0;; ++i) {
      log.push_back("tick" + std::to_string(i));
      if (real) {
        co_await eng::WaitRealSeconds(period_s);
      } else {
        co_await eng::WaitSeconds(period_s);
      }
    }
  }
  // Takes n + 1 passes: n that log a frame number and suspend, then one that logs "done". With n =
  // 0 it finishes in its first pass.
  eng::Routine Frames(int n) {
    FrameGuard guard(&live_frames);
    for (int i = 0; i < n; ++i) {
      log.push_back("f" + std::to_string(GetEngine().GetClock().FrameCount()));
      co_await eng::NextFrame();
    }
    log.push_back("done");
  }
  // The condition copies the pointer and reads through it at each check, so the bool must outlive
  // the wait.
  eng::Routine Until(const bool* flag) {
    co_await eng::WaitUntil([flag] { return *flag; });
    log.push_back("flag");
  }
  // Each kind of wait, then a next-frame one: the log names the frame of each pass.
  eng::Routine Mixed(const bool* flag) {
    co_await eng::WaitUntil([flag] { return *flag; });
    log.push_back("until@" + std::to_string(GetEngine().GetClock().FrameCount()));
    co_await eng::NextFrame();
    log.push_back("next@" + std::to_string(GetEngine().GetClock().FrameCount()));
    co_await eng::WaitSeconds(2 * kFrame_s);
    log.push_back("timed@" + std::to_string(GetEngine().GetClock().FrameCount()));
    co_await eng::NextFrame();
    log.push_back("next@" + std::to_string(GetEngine().GetClock().FrameCount()));
  }
  eng::Routine Outer() {
    log.push_back("outer-start");
    // The inner routine's first pass runs inside StartRoutine, so its first entry follows
    // "outer-start" before this routine suspends on the handle.
    co_await StartRoutine(Frames(2));
    log.push_back("outer-end");
  }
  eng::Routine DestroysOwner() {
    FrameGuard guard(&live_frames);
    co_await eng::NextFrame();
    GetEngine().DestroyNow(Owner());
    log.push_back("after-destroy");  // still runs to the next suspension
    co_await eng::NextFrame();
    log.push_back("never");
  }
  eng::Routine Throws() {
    // Suspending first makes the exception surface inside RunFrame, when StartRoutine has already
    // returned its handle.
    co_await eng::NextFrame();
    throw std::runtime_error("boom");
  }
};

struct Rig {
  // Declared before the engine and so destroyed after it: frames still suspended at teardown
  // decrement live_frames from their guards.
  Record record;
  eng::Engine engine;
  eng::Object* obj = engine.CreateObject("Host");
  Host* host = obj->AddComponent<Host>(&record);
  void Frames(int n, float length_s = kFrame_s) {
    for (int i = 0; i < n; ++i) engine.RunFrame(length_s);
  }
};

class Routines : public ::testing::Test, public Rig {};

TEST_F(Routines, FirstPassRunsInsideStartThenOncePerFrame) {
  host->StartRoutine(host->Frames(3));
  EXPECT_EQ(record.log, (std::vector<std::string>{"f0"}));
  // Frame 0 is the time before any RunFrame. These three frames log "f1", "f2" and then "done",
  // because the third resume leaves the loop.
  Frames(3);
  EXPECT_EQ(record.log, (std::vector<std::string>{"f0", "f1", "f2", "done"}));
  EXPECT_EQ(record.live_frames, 0);
}

TEST_F(Routines, ScaledWaitStandsStillAtTimeScaleZero) {
  host->StartRoutine(host->Ticker(1.0f, false));
  Frames(60);  // one second
  EXPECT_EQ(record.log.size(), 2u);
  engine.GetClock().SetTimeScale(0);
  // Ten unscaled seconds pass without using up the wait begun at "tick1". The 60 frames after the
  // scale returns to 1 complete it and log the third entry.
  Frames(600);
  EXPECT_EQ(record.log.size(), 2u);
  engine.GetClock().SetTimeScale(1);
  Frames(60);
  EXPECT_EQ(record.log.size(), 3u);
}

TEST_F(Routines, RealWaitGoesOnAtTimeScaleZero) {
  engine.GetClock().SetTimeScale(0);
  host->StartRoutine(host->Ticker(0.5f, true));
  // One real second holds two half-second waits: "tick0" at the start, then "tick1" and "tick2".
  Frames(60);
  EXPECT_EQ(record.log.size(), 3u);
}

TEST_F(Routines, WaitUntilAndNestedRoutine) {
  bool flag = false;
  host->StartRoutine(host->Until(&flag));
  Frames(3);
  EXPECT_TRUE(record.log.empty());
  flag = true;
  Frames(1);
  EXPECT_EQ(record.log, (std::vector<std::string>{"flag"}));
  record.log.clear();
  host->StartRoutine(host->Outer());
  // The inner routine needs two frames to finish. Four leave room for the outer one to resume in
  // that same frame or a later one, and only the first and last entries are compared.
  Frames(4);
  ASSERT_GE(record.log.size(), 4u);
  EXPECT_EQ(record.log.front(), "outer-start");
  EXPECT_EQ(record.log.back(), "outer-end");
}

// A next-frame wait after a condition or a timed one resumes on the very next
// frame (a resume clears the wait it ended; the next-frame awaiter writes only
// its kind and frame).
TEST_F(Routines, ANextFrameWaitAfterOtherWaitsResumesTheNextFrame) {
  bool flag = false;
  host->StartRoutine(host->Mixed(&flag));
  Frames(2);
  EXPECT_TRUE(record.log.empty());
  flag = true;
  // Runs to frame 9, two past the last expected entry. The timed wait starts in frame 4 and lasts
  // two frame lengths, hence "timed@6".
  Frames(7);
  EXPECT_EQ(record.log, (std::vector<std::string>{"until@3", "next@4", "timed@6", "next@7"}));
}

TEST_F(Routines, EndWithOwnerDestroyedOrDeactivatedButNotDisabled) {
  struct Case {
    const char* what;
    void (*act)(Rig&);
    bool ends;
  } cases[] = {
      {"component disabled", [](Rig& t) { t.host->SetEnabled(false); }, false},
      {"object deactivated", [](Rig& t) { t.obj->SetActive(false); }, true},
      {"component destroyed", [](Rig& t) { t.engine.DestroyNow(t.host); }, true},
      {"object destroyed at frame end", [](Rig& t) { t.engine.Destroy(t.obj); }, true},
  };
  for (const auto& c : cases) {
    Rig t;  // a fresh engine per case
    t.host->StartRoutine(t.host->Ticker(0.1f, false));
    EXPECT_EQ(t.record.live_frames, 1) << c.what;
    c.act(t);
    // Destroy(obj) takes effect at the end of a frame, so one frame passes before the log size is
    // sampled. The 30 frames after it are half a second, enough for several 0.1 s ticks if the
    // routine is alive.
    t.Frames(1);
    std::size_t before = t.record.log.size();
    t.Frames(30);
    EXPECT_EQ(t.record.log.size() > before, !c.ends) << c.what;
    EXPECT_EQ(t.record.live_frames, c.ends ? 0 : 1) << c.what;  // frame destroyed exactly once
  }
}

TEST_F(Routines, RoutineDestroyingItsOwnObjectEndsAtItsNextSuspension) {
  host->StartRoutine(host->DestroysOwner());
  // Frame 1 destroys the object, and the two frames after it would log "never" if the routine were
  // resumed again.
  Frames(3);
  EXPECT_EQ(record.log, (std::vector<std::string>{"after-destroy"}));
  EXPECT_EQ(record.live_frames, 0);
}

TEST_F(Routines, StartOnInactiveObjectIsRefused) {
  eng::LogCapture logs;
  obj->SetActive(false);
  EXPECT_FALSE(host->StartRoutine(host->Frames(1)));
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
  // The coroutine object was created by the call to Frames, but its body never began, or it would
  // have logged "f0".
  EXPECT_TRUE(record.log.empty());
}

TEST_F(Routines, ExceptionIsLoggedAndEndsTheRoutine) {
  eng::LogCapture logs;
  auto h = host->StartRoutine(host->Throws());
  Frames(2);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "boom"));
}

TEST_F(Routines, WaitForAnEmptyOperationWaitsOneFrame) {
  struct Waiter : eng::Component {
    // Stays -1 while the routine is suspended. A wait that did not suspend at all would leave 0
    // here right after StartRoutine.
    int resumed_at = -1;
    eng::Routine Run() {
      co_await eng::WaitFor(nullptr);
      resumed_at = static_cast<int>(GetEngine().GetClock().FrameCount());
    }
  };
  auto* w = obj->AddComponent<Waiter>();
  w->StartRoutine(w->Run());
  EXPECT_EQ(w->resumed_at, -1);
  Frames(1);
  EXPECT_EQ(w->resumed_at, 1);
}

TEST_F(Routines, DelayedAndRepeatingCalls) {
  int once = 0, repeats = 0;
  host->CallLater([&] { ++once; }, 0.5f);
  auto rep = host->CallRepeating([&] { ++repeats; }, 1.0f, 1.0f);
  // 29 frames are 0.483 s and 31 are 0.517 s, so the checks fall on either side of 0.5 s and do
  // not depend on rounding at frame 30.
  Frames(29);
  EXPECT_EQ(once, 0);
  Frames(2);
  EXPECT_EQ(once, 1);
  // Brings game time to 211 frames, about 3.52 s, past the calls due at 1, 2 and 3 s. The 61
  // frames further down reach about 4.53 s and take in the fourth.
  Frames(60 * 3);
  EXPECT_EQ(repeats, 3);
  engine.GetClock().SetTimeScale(0);
  Frames(120);
  EXPECT_EQ(repeats, 3);
  engine.GetClock().SetTimeScale(1);
  obj->SetActive(false);  // calls go on while the object is inactive
  Frames(61);
  EXPECT_EQ(repeats, 4);
  host->CancelCall(rep);
  Frames(120);
  EXPECT_EQ(repeats, 4);
  host->CallRepeating([&] { ++repeats; }, 0.1f, 0.1f);
  engine.DestroyNow(host);  // calls end with their component
  Frames(60);
  EXPECT_EQ(repeats, 4);
}

}  // namespace
