// Routine frames whose locals call back into the scheduler as they are
// destroyed: every way a routine ends, against every thing a destructor in its
// frame may do. Each frame is destroyed exactly once, the scheduler's own lists
// stay whole (ASan watches), and the destructor's request takes effect.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/engine.h"

namespace {

enum class End { ReturnsInFirstPass, Returns, Throws, OwnerDestroyed, ObjectDeactivated, StoppedByHandle, EngineTornDown };
enum class Act { Nothing, CancelCall, StopOther, StopSelf, StartRoutine };

const char* Name(End e) {
  const char* names[] = {"returns in its first pass", "returns", "throws", "owner destroyed",
                         "object deactivated", "stopped by handle", "engine torn down"};
  return names[static_cast<int>(e)];
}
const char* Name(Act a) {
  const char* names[] = {"nothing", "cancel a call", "stop another routine", "stop itself", "start a routine"};
  return names[static_cast<int>(a)];
}

// Counts live frames: one per routine frame that holds it.
struct Live {
  int* count;
  explicit Live(int* c) : count(c) { ++*count; }
  ~Live() { --*count; }
};

struct World;

class Peer : public eng::Component {
 public:
  eng::Routine Ticker(int* live) {
    Live l(live);
    for (;;) co_await eng::NextFrame();
  }
};

class Host : public eng::Component {
 public:
  eng::Routine Guarded(World* w, Act act, End end);
  eng::Routine Ticker(int* live) {
    Live l(live);
    for (;;) co_await eng::NextFrame();
  }
};

struct World {
  std::unique_ptr<eng::Engine> engine = std::make_unique<eng::Engine>();
  eng::Object* host_obj = engine->CreateObject("Host");
  eng::Object* peer_obj = engine->CreateObject("Peer");
  Host* host = host_obj->AddComponent<Host>();
  Peer* peer = peer_obj->AddComponent<Peer>();

  int guarded_live = 0;  // the routine under test
  int guard_runs = 0;    // its guard's destructor
  int sibling_live = 0;  // a routine of the same component, started after it
  int other_live = 0;    // a peer routine the guard may stop
  int started_live = 0;  // a peer routine the guard may start
  int call_fired = 0;    // a delayed call of the same component the guard may cancel
  eng::RoutineHandle self, other, started;
  eng::CallHandle call;
};

// Lives in the routine's frame; does `act` when the frame is destroyed.
struct Guard {
  World* w;
  Act act;
  ~Guard() {
    ++w->guard_runs;
    switch (act) {
      case Act::Nothing: break;
      case Act::CancelCall: w->host->CancelCall(w->call); break;
      case Act::StopOther: w->peer->StopRoutine(w->other); break;
      case Act::StopSelf: w->host->StopRoutine(w->self); break;
      case Act::StartRoutine: w->started = w->peer->StartRoutine(w->peer->Ticker(&w->started_live)); break;
    }
  }
};

eng::Routine Host::Guarded(World* w, Act act, End end) {
  Live l(&w->guarded_live);
  Guard g{w, act};
  if (end == End::ReturnsInFirstPass) co_return;
  co_await eng::NextFrame();
  if (end == End::Returns) co_return;
  if (end == End::Throws) throw std::runtime_error("guarded routine throws");
  for (;;) co_await eng::NextFrame();
}

constexpr float kFrame_s = 1.0f / 60.0f;

TEST(RoutineReentry, EveryEndingAgainstEveryFrameDestructor) {
  const End ends[] = {End::ReturnsInFirstPass, End::Returns,         End::Throws,        End::OwnerDestroyed,
                      End::ObjectDeactivated,  End::StoppedByHandle, End::EngineTornDown};
  const Act acts[] = {Act::Nothing, Act::CancelCall, Act::StopOther, Act::StopSelf, Act::StartRoutine};
  for (End end : ends) {
    for (Act act : acts) {
      std::string what = std::string(Name(end)) + " x " + Name(act);
      World w;
      w.other = w.peer->StartRoutine(w.peer->Ticker(&w.other_live));
      ASSERT_EQ(w.other_live, 1) << what;
      w.call = w.host->CallLater([&w] { ++w.call_fired; }, 3 * kFrame_s);
      w.self = w.host->StartRoutine(w.host->Guarded(&w, act, end));
      w.host->StartRoutine(w.host->Ticker(&w.sibling_live));
      EXPECT_TRUE(w.self) << what;

      w.engine->RunFrame(kFrame_s);  // Returns and Throws end here
      switch (end) {
        case End::OwnerDestroyed: w.engine->DestroyNow(w.host_obj); break;
        case End::ObjectDeactivated: w.host_obj->SetActive(false); break;
        case End::StoppedByHandle: w.host->StopRoutine(w.self); break;
        case End::EngineTornDown: w.engine.reset(); break;
        default: break;
      }
      if (w.engine)
        for (int i = 0; i < 5; ++i) w.engine->RunFrame(kFrame_s);

      EXPECT_EQ(w.guarded_live, 0) << what;
      EXPECT_EQ(w.guard_runs, 1) << what;
      bool owner_ended = end == End::OwnerDestroyed || end == End::ObjectDeactivated || end == End::EngineTornDown;
      // Ending one routine ends no other routine of its component.
      EXPECT_EQ(w.sibling_live, owner_ended ? 0 : 1) << what;
      if (w.engine) {
        EXPECT_FALSE(w.self.IsRunning()) << what;
      }
      switch (act) {
        case Act::CancelCall: EXPECT_EQ(w.call_fired, 0) << what; break;
        case Act::StopOther: EXPECT_EQ(w.other_live, 0) << what; break;
        case Act::StartRoutine:
          if (w.engine) {
            EXPECT_TRUE(w.started.IsRunning()) << what;
            EXPECT_EQ(w.started_live, 1) << what;
          }
          break;
        default:
          // Calls end with their component, not with its deactivation.
          if (end != End::OwnerDestroyed && end != End::EngineTornDown) {
            EXPECT_EQ(w.call_fired, 1) << what;
          }
          break;
      }
      w.engine.reset();  // every frame still alive is destroyed with its engine
      EXPECT_EQ(w.guarded_live + w.sibling_live + w.other_live + w.started_live, 0) << what;
    }
  }
}

}  // namespace
