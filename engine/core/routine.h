#pragma once
// Routines: functions that run across frames, written as C++20 coroutines.
//
//   eng::Routine Bleed(int amount) {       // a member of a component
//     while (alive) { Hurt(amount); co_await eng::WaitSeconds(1.0f); }
//   }
//   StartRoutine(Bleed(10));               // first pass runs inside this call
//
// Contract:
//  - A routine belongs to the component that started it. It ends (its frame is
//    destroyed exactly once, locals included) when it returns, when that component
//    is destroyed, or when the component's object is deactivated. Switching the
//    component itself off does not end it.
//  - Waits resume in the engine's routines phase of a later frame:
//    NextFrame() the next frame; WaitSeconds(s) once scaled game time has advanced
//    by s (stands still at time scale 0); WaitRealSeconds(s) on unscaled time;
//    WaitUntil(cond) on the first frame where cond() holds (checked from the next
//    frame on); WaitFor(op) once op->IsDone() (an empty op waits one frame);
//    co_await of a RoutineHandle once that routine has ended.
//  - Take state as parameters, not lambda captures: a coroutine lambda's captures
//    die with the closure object, before the routine resumes.
//  - An exception escaping a routine is logged as an error and ends that routine.
//  - A frame's locals may start, stop or cancel anything from their destructors
//    (the routine itself included); during the engine's teardown starts and
//    delayed calls are refused (empty handles).
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/async.h"

namespace eng {

class Component;
namespace detail {
class Scheduler;

enum class WaitKind { None, NextFrame, ScaledTime, RealTime, Condition, Operation, Routine };

// Awaiter::await_suspend and ClearWait (routine.cpp) set these member by
// member: a new member goes there too.
struct Wait {
  WaitKind kind = WaitKind::None;
  double amount_s = 0;        // ScaledTime, RealTime: relative on creation
  double until_s = 0;         // absolute, set when the routine suspends
  std::uint64_t frame = 0;    // the frame in which the wait began
  std::function<bool()> condition;
  AsyncOp op;
  std::uint64_t routine_id = 0;
};
}  // namespace detail

class Routine {
 public:
  struct promise_type {
    detail::Wait wait;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };

  Routine(Routine&& other) noexcept : h_(other.h_) { other.h_ = {}; }
  Routine& operator=(Routine&&) = delete;
  Routine(const Routine&) = delete;
  ~Routine();  // destroys a routine that was never started

 private:
  friend class detail::Scheduler;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

// Something to wait for; made by the functions below, never brace-initialised.
class Awaiter {
 public:
  explicit Awaiter(detail::Wait wait) : wait_(std::move(wait)) {}
  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}

 private:
  detail::Wait wait_;
};

// What NextFrame() returns: a wait for the next frame, with nothing to carry.
class NextFrameAwaiter {
 public:
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}
};

inline NextFrameAwaiter NextFrame() { return {}; }
Awaiter WaitSeconds(float delay_s);
Awaiter WaitRealSeconds(float delay_s);
// Capture only plain values and pointers in a lambda written inside the
// co_await (`co_await WaitUntil([this] { ... })`): g++ 12 destroys a capture
// with a destructor there twice.
Awaiter WaitUntil(std::function<bool()> condition);
Awaiter WaitFor(AsyncOp op);

// A started routine. Empty when the start was refused. Awaitable from another routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::uint64_t id) : id_(id) {}
  std::uint64_t Id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  bool IsRunning() const;
  Awaiter operator co_await() const;
  friend bool operator==(RoutineHandle a, RoutineHandle b) { return a.id_ == b.id_; }

 private:
  std::uint64_t id_ = 0;
};

// A delayed or self-repeating call (Component::CallLater / CallRepeating).
class CallHandle {
 public:
  CallHandle() = default;
  explicit CallHandle(std::uint64_t id) : id_(id) {}
  std::uint64_t Id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  std::uint64_t id_ = 0;
};

}  // namespace eng
