#include "engine/core/routine.h"

#include <cmath>
#include <exception>
#include <utility>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/internal/scheduler.h"
#include "engine/core/log.h"

namespace eng {
namespace detail {

namespace {
// The scheduler whose routine is running now (innermost), so a routine's waits
// use its own engine's clock even while another engine is the current one.
Scheduler* g_resuming = nullptr;
}  // namespace

// Sets `w` to a wait of `kind` with no time, frame, routine, condition or
// operation, as `w = Wait{kind}` would, letting go of a condition and an
// operation (in that order) only when it holds one.
inline void ClearWait(Wait& w, WaitKind kind) {
  w.kind = kind;
  w.amount_s = w.until_s = 0;
  w.frame = w.routine_id = 0;
  if (w.condition) w.condition = nullptr;
  if (w.op) w.op.reset();
}

Scheduler* CurrentScheduler() {
  if (g_resuming) return g_resuming;
  Engine* e = Engine::CurrentOrNull();
  return e ? &e->GetScheduler() : nullptr;
}

Scheduler::~Scheduler() { Shutdown(); }

void Scheduler::Shutdown() {
  tearing_down_ = true;
  StopEverything();
}

Scheduler::Operation::~Operation() {
  if (--s_.depth_ == 0) s_.Compact();
}

RoutineHandle Scheduler::Start(Component* owner, Routine routine) {
  if (!routine.h_) return {};
  if (tearing_down_) return {};  // `routine` destroys the unstarted frame
  Operation op(*this);
  auto e = std::make_unique<Entry>();
  e->id = ++next_id_;
  e->owner = owner;
  e->handle = routine.h_;
  routine.h_ = {};
  Entry* raw = e.get();
  RoutineHandle handle(raw->id);
  entries_.push_back(std::move(e));
  Resume(*raw);  // the first pass runs inside the start call
  return handle;
}

CallHandle Scheduler::Call(Component* owner, std::function<void()> fn, float delay_s, float period_s, bool repeat) {
  if (tearing_down_) return {};
  auto e = std::make_unique<Entry>();
  e->id = ++next_id_;
  e->owner = owner;
  e->call = std::move(fn);
  e->due_s = clock_.Time_s() + (delay_s > 0 ? delay_s : 0);
  e->period_s = period_s > 0 ? period_s : 0;
  e->repeat = repeat;
  e->created_frame = clock_.FrameCount();
  std::uint64_t id = e->id;
  entries_.push_back(std::move(e));
  return CallHandle(id);
}

void Scheduler::End(Entry& e, std::vector<Remains>& out) {
  e.stopped = ended_ = true;
  if (e.running) return;  // destroyed by Resume once it suspends
  if (!e.handle && !e.call) return;
  Remains r;
  r.frame = std::exchange(e.handle, {});
  r.call = std::move(e.call);
  e.call = nullptr;
  out.push_back(std::move(r));
}

void Scheduler::Destroy(std::vector<Remains>& remains) {
  // Frame and callable destructors may re-enter the scheduler; `remains` is
  // this caller's own list, untouched by them.
  for (Remains& r : remains) {
    if (r.frame) r.frame.destroy();
    r.call = nullptr;
  }
}

void Scheduler::Stop(std::uint64_t id) {
  Operation op(*this);
  std::vector<Remains> remains;
  for (auto& e : entries_)
    if (e->id == id && !e->stopped) End(*e, remains);
  Destroy(remains);
}

void Scheduler::StopAllOf(const Component* owner, bool with_calls) {
  Operation op(*this);
  std::vector<Remains> remains;
  for (auto& e : entries_) {
    if (e->owner != owner || e->stopped) continue;
    if (e->handle || with_calls) End(*e, remains);
  }
  Destroy(remains);
}

void Scheduler::StopEverything() {
  Operation op(*this);
  // Destructors may start routines or calls: end everything until nothing is
  // left (after Shutdown nothing new can start).
  for (;;) {
    std::vector<Remains> remains;
    for (auto& e : entries_)
      if (!e->stopped) End(*e, remains);
    if (remains.empty()) break;
    Destroy(remains);
  }
}

bool Scheduler::IsRunning(std::uint64_t id) const {
  for (const auto& e : entries_)
    if (e->id == id) return !e->stopped;
  return false;
}

std::size_t Scheduler::Count() const {
  std::size_t n = 0;
  for (const auto& e : entries_) n += e->stopped ? 0 : 1;
  return n;
}

inline void Scheduler::Arm(Wait& w) const {
  w.frame = clock_.FrameCount();
  if (w.kind == WaitKind::ScaledTime) w.until_s = clock_.Time_s() + w.amount_s;
  if (w.kind == WaitKind::RealTime) w.until_s = clock_.RealTime_s() + w.amount_s;
}

[[gnu::always_inline]] inline bool Scheduler::Ready(const Entry& e) const {
  if (e.stopped || e.running) return false;
  if (!e.handle) return clock_.FrameCount() > e.created_frame && clock_.Time_s() + 1e-7 >= e.due_s;
  const Wait& w = e.handle.promise().wait;
  // Nothing resumes in the frame in which it began waiting.
  if (clock_.FrameCount() <= w.frame) return false;
  constexpr double kEps = 1e-7;  // so that 60 frames of 1/60 s make one second
  // The usual waits first (the fighters' timed and per-frame routines).
  if (w.kind == WaitKind::ScaledTime) return clock_.Time_s() + kEps >= w.until_s;
  if (w.kind == WaitKind::NextFrame) return true;
  switch (w.kind) {
    case WaitKind::None: return true;
    case WaitKind::NextFrame:
    case WaitKind::ScaledTime: break;  // answered above
    case WaitKind::RealTime: return clock_.RealTime_s() + kEps >= w.until_s;
    case WaitKind::Condition: return !w.condition || w.condition();
    case WaitKind::Operation: return !w.op || w.op->IsDone();
    case WaitKind::Routine: return !IsRunning(w.routine_id);
  }
  return true;
}

// Inlined into Tick, its per-frame caller.
[[gnu::always_inline]] inline void Scheduler::Resume(Entry& e) {
  // Its callers (Start, Tick) hold an Operation: the entries stay until it ends.
  // The wait is cleared before the routine runs: an awaiter's await_suspend
  // finds it so (NextFrameAwaiter relies on it).
  e.running = true;
  auto h = e.handle;
  // The wait is over.
  Wait& w = h.promise().wait;
  ClearWait(w, WaitKind::None);
  Scheduler* outer = g_resuming;
  g_resuming = this;
  h.resume();
  g_resuming = outer;
  e.running = false;
  if (h.done() || e.stopped) {
    e.stopped = ended_ = true;
    e.handle = {};
    h.destroy();  // last: its destructors may re-enter; `e` is not touched again
  }
}

void Scheduler::Tick() {
  Operation op(*this);
  // Entries started during this pass have run their first pass already and wait
  // for a later frame, so a plain index walk over the growing list is right.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = *entries_[i];
    if (!Ready(e)) continue;
    if (e.handle) {
      Resume(e);
      continue;
    }
    std::function<void()> fn;
    if (e.repeat) {
      fn = e.call;  // a copy: the call may cancel itself, destroying the original
      e.due_s += e.period_s;
      if (e.due_s <= clock_.Time_s() && e.period_s == 0) e.due_s = clock_.Time_s();
      // A repeating call fires at most once per frame, even after a long frame.
      if (e.due_s + 1e-7 <= clock_.Time_s()) e.due_s = clock_.Time_s() + e.period_s;
    } else {
      fn = std::move(e.call);
      e.call = nullptr;
      e.stopped = ended_ = true;
    }
    if (fn) fn();
  }
}

void Scheduler::Compact() {
  // Only a stopped entry goes, and every entry is marked stopped with ended_ set.
  if (!ended_) return;
  ended_ = false;
  std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->stopped && !e->handle && !e->running; });
}

}  // namespace detail

void Routine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& ex) {
    Log::Error("routine ended by an exception: {}", ex.what());
  } catch (...) {
    Log::Error("routine ended by an unknown exception");
  }
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

bool Awaiter::await_ready() const noexcept {
  switch (wait_.kind) {
    case detail::WaitKind::Operation: return wait_.op && wait_.op->IsDone();
    case detail::WaitKind::Routine: {
      auto* s = detail::CurrentScheduler();
      return !s || !s->IsRunning(wait_.routine_id);
    }
    default: return false;
  }
}

void Awaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  detail::Wait& w = h.promise().wait;
  // As `w = std::move(wait_)`; the callable and the operation are moved only
  // when either side holds one (a wait for the next frame or a time holds none).
  w.kind = wait_.kind;
  w.amount_s = wait_.amount_s;
  w.until_s = wait_.until_s;
  w.frame = wait_.frame;
  w.routine_id = wait_.routine_id;
  if (w.condition || wait_.condition) w.condition = std::move(wait_.condition);
  if (w.op || wait_.op) w.op = std::move(wait_.op);
  if (auto* s = detail::CurrentScheduler()) s->Arm(w);
}

void NextFrameAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  // As Awaiter::await_suspend with a wait for the next frame. Scheduler::Resume
  // cleared the wait before this pass (only it resumes a routine, and a pass
  // suspends once), so only the kind and the frame differ from the clear one.
  detail::Wait& w = h.promise().wait;
  w.kind = detail::WaitKind::NextFrame;
  if (auto* s = detail::CurrentScheduler()) s->Arm(w);
}

namespace {
detail::Wait MakeWait(detail::WaitKind kind) {
  detail::Wait w;
  w.kind = kind;
  return w;
}
}  // namespace

Awaiter WaitSeconds(float delay_s) {
  auto w = MakeWait(detail::WaitKind::ScaledTime);
  w.amount_s = delay_s > 0 && std::isfinite(delay_s) ? delay_s : 0;
  return Awaiter(std::move(w));
}
Awaiter WaitRealSeconds(float delay_s) {
  auto w = MakeWait(detail::WaitKind::RealTime);
  w.amount_s = delay_s > 0 && std::isfinite(delay_s) ? delay_s : 0;
  return Awaiter(std::move(w));
}
Awaiter WaitUntil(std::function<bool()> condition) {
  auto w = MakeWait(detail::WaitKind::Condition);
  w.condition = std::move(condition);
  return Awaiter(std::move(w));
}
Awaiter WaitFor(AsyncOp op) {
  auto w = MakeWait(detail::WaitKind::Operation);
  w.op = std::move(op);
  return Awaiter(std::move(w));
}

bool RoutineHandle::IsRunning() const {
  auto* s = detail::CurrentScheduler();
  return id_ && s && s->IsRunning(id_);
}

Awaiter RoutineHandle::operator co_await() const {
  auto w = MakeWait(detail::WaitKind::Routine);
  w.routine_id = id_;
  return Awaiter(std::move(w));
}

}  // namespace eng
