#pragma once
// The one scheduler of routines and delayed calls. Engine-internal.
//
// Entries run in the order they were started. A routine's frame is destroyed
// exactly once: when it finishes, or when it is stopped (owner destroyed or
// deactivated, StopRoutine); a routine stopped while it is running is
// destroyed as soon as it suspends.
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
  bool IsRunning(std::uint64_t id) const;
  bool InsideRoutine() const { return !running_.empty(); }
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
  bool Ready(const Entry& e) const;
  void Resume(Entry& e);
  void Finish(Entry& e);
  void Compact();

  const Clock& clock_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Entry*> running_;
  std::uint64_t next_id_ = 0;
  int ticking_ = 0;
};

Scheduler* CurrentScheduler();
}  // namespace detail
}  // namespace eng
