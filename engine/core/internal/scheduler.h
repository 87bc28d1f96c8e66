#pragma once
// The one scheduler of routines and delayed calls. Engine-internal.
//
// Entries run in the order they were started. A routine's frame is destroyed
// exactly once: when it finishes, or when it is stopped (owner destroyed or
// deactivated, StopRoutine); a routine stopped while it is running is
// destroyed as soon as it suspends.
//
// Re-entry: destroying a frame or a call runs user destructors, which may
// start, stop or cancel anything (this very entry included). So every public
// operation is re-entrant: an operation first marks what ends and takes its
// frames and callables out of the entries, and destroys them only after its
// bookkeeping; ended entries are erased only when the outermost operation
// returns, so no entry moves or dies under a caller that still holds it.
// Starts and calls are refused once Shutdown has begun (the engine's teardown),
// so destructors that start routines cannot keep teardown going forever.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/routine.h"

namespace eng {
class Clock;
class Component;
namespace detail {
struct LifeToken;

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : clock_(clock) {}
  ~Scheduler();

  RoutineHandle Start(Component* owner, Routine routine);
  CallHandle Call(Component* owner, std::function<void()> fn, float delay_s, float period_s, bool repeat);
  void Stop(std::uint64_t id);
  // Ends the owner's routines; with_calls also cancels its delayed calls.
  void StopAllOf(const Component* owner, bool with_calls);
  void StopEverything();
  // StopEverything, and from now on Start and Call return empty handles.
  void Shutdown();
  bool IsRunning(std::uint64_t id) const;
  // The routines phase: resume every routine whose wait is over, fire due calls.
  void Tick();
  // Called from Awaiter::await_suspend: arm the wait of the suspending routine.
  void Arm(Wait& wait) const;
  std::size_t Count() const;

 private:
  struct Entry {
    std::uint64_t id = 0;
    Component* owner = nullptr;
    std::coroutine_handle<Routine::promise_type> handle;  // empty for a delayed call
    std::function<void()> call;
    double due_s = 0;
    std::uint64_t created_frame = 0;  // delayed calls fire in a later frame at the earliest
    double period_s = 0;
    bool repeat = false;
    bool stopped = false;  // ended; frame already destroyed or about to be
    bool running = false;
  };
  // What an ended entry leaves to destroy once the bookkeeping is done.
  struct Remains {
    std::coroutine_handle<Routine::promise_type> frame;
    std::function<void()> call;
  };
  // Marks one operation in progress; the outermost one compacts on leaving.
  class Operation {
   public:
    explicit Operation(Scheduler& s) : s_(s) { ++s_.depth_; }
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    Scheduler& s_;
  };
  bool Ready(const Entry& e) const;
  void Resume(Entry& e);  // only inside an Operation
  // Marks e ended and moves its frame and call into `out` (a running routine
  // keeps its frame: Resume destroys it once it suspends).
  void End(Entry& e, std::vector<Remains>& out);
  static void Destroy(std::vector<Remains>& remains);
  void Compact();

  const Clock& clock_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::uint64_t next_id_ = 0;
  int depth_ = 0;  // public operations in progress (re-entered from user code)
  bool ended_ = false;  // an entry was marked stopped since the last Compact
  bool tearing_down_ = false;
};

Scheduler* CurrentScheduler();
}  // namespace detail
}  // namespace eng
