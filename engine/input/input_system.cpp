/*
 * Collects device changes and applies them at one point of the frame, then lets the enabled action
 * maps react. The queue and schedule calls check paths at once but leave devices untouched until
 * RunPhase. There the order matters: per-frame values are zeroed before new ones are added, and
 * maps resolve again after devices come or go but before they are evaluated. Flags raised while
 * changes are applied, such as values_changed_ and devices_changed_, decide which of the later
 * steps have work to do.
 */
#include "engine/input/input.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/input/internal/controls.h"
#include "engine/input/internal/input_queue.h"

namespace eng {

InputSystem& InputSystem::Of(Engine& engine) {
  if (InputSystem* s = engine.GetSystem<InputSystem>()) return *s;
  return *engine.AddSystem(std::make_unique<InputSystem>(engine));
}

InputSystem* InputSystem::Find(Engine& engine) { return engine.GetSystem<InputSystem>(); }

InputSystem::InputSystem(Engine& engine) : engine_(engine) {
  AddDevice(DeviceKind::Keyboard, "Keyboard");
  AddDevice(DeviceKind::Mouse, "Mouse");
  AddDevice(DeviceKind::Touchscreen, "Touchscreen");
  // AddDevice raised the flag, but no map can have been added yet, so there is nothing to resolve
  // again.
  devices_changed_ = false;
}

InputDevice* InputSystem::FindDevice(int id) const {
  for (const auto& d : devices_)
    if (d->Id() == id) return d.get();
  return nullptr;
}

InputDevice* InputSystem::FirstDevice(DeviceKind kind) const {
  // New devices go to the back and removal keeps the order, so the first match is the oldest one.
  for (const auto& d : devices_)
    if (d->Kind() == kind) return d.get();
  return nullptr;
}

int InputSystem::AddDevice(DeviceKind kind, std::string name) {
  int id = next_device_id_++;
  devices_.push_back(std::make_unique<InputDevice>(id, kind, std::move(name)));
  devices_changed_ = true;
  return id;
}

// Real time, unlike the game time that scheduled changes are compared with in ApplyQueued.
double InputSystem::Now_s() const { return engine_.GetClock().RealTime_s(); }

// --- queue ----------------------------------------------------------------------------

namespace {
bool ParseSingleKind(std::string_view path, detail::ControlRef& out) {
  std::vector<detail::ControlRef> refs;
  std::string error;
  if (!detail::ParseControlPath(path, refs, error)) {
    Log::Error("input: {}", error);
    return false;
  }
  if (path.starts_with("*") || refs.size() != 1) {
    Log::Error("input: \"{}\" names controls of several devices; name one (\"<Keyboard>/...\")", path);
    return false;
  }
  out = refs.front();
  return true;
}
}  // namespace

bool InputSystem::QueueControl(std::string_view path, Vec2 value, int device_id) {
  detail::QueuedInput q;
  if (!ParseSingleKind(path, q.ref)) return false;
  q.op = detail::QueuedInput::Set;
  // Whether this device exists is checked when the change is applied, so a change may be queued
  // for a gamepad that is itself still in the queue.
  q.device_id = device_id;
  q.value = value;
  q.path = std::string(path);
  queue_.push_back(std::move(q));
  return true;
}

void InputSystem::QueueRaw(detail::QueuedInput q) { queue_.push_back(std::move(q)); }

int InputSystem::QueueAddGamepad(std::string name) {
  detail::QueuedInput q;
  q.op = detail::QueuedInput::AddGamepad;
  // The id is reserved now, though the device appears later, so the caller can queue controls for
  // it straight away. Ids come from the counter AddDevice uses and do not collide.
  q.device_id = next_device_id_++;
  q.path = std::move(name);
  queue_.push_back(std::move(q));
  return queue_.back().device_id;
}

void InputSystem::QueueRemoveDevice(int device_id) {
  detail::QueuedInput q;
  q.op = detail::QueuedInput::Remove;
  q.device_id = device_id;
  queue_.push_back(std::move(q));
}

bool InputSystem::ScheduleControl(double at_s, std::string_view path, Vec2 value) {
  detail::QueuedInput q;
  if (!ParseSingleKind(path, q.ref)) return false;
  q.op = detail::QueuedInput::Set;
  q.value = value;
  q.at_s = at_s;
  q.path = std::string(path);
  // Stable by time: changes at the same moment apply in the order scheduled.
  auto pos = std::upper_bound(scheduled_.begin() + static_cast<std::ptrdiff_t>(scheduled_next_), scheduled_.end(),
                              at_s, [](double t, const detail::QueuedInput& e) { return t < e.at_s; });
  // The search skips entries already applied; one inserted among them would never run. A time
  // already past lands before the later pending entries and is applied in the next phase.
  scheduled_.insert(pos, std::move(q));
  return true;
}

std::size_t InputSystem::PendingScheduled() const { return scheduled_.size() - scheduled_next_; }

void InputSystem::Apply(const detail::QueuedInput& q) {
  switch (q.op) {
    case detail::QueuedInput::AddGamepad:
      devices_.push_back(std::make_unique<InputDevice>(q.device_id, DeviceKind::Gamepad, q.path));
      devices_changed_ = true;
      values_changed_ = true;
      Log::Info("input: gamepad \"{}\" connected", q.path);
      return;
    case detail::QueuedInput::Remove: {
      auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) { return d->Id() == q.device_id; });
      if (it == devices_.end()) return;
      if ((*it)->Kind() != DeviceKind::Gamepad) {
        Log::Error("input: the {} stays; only gamepads are removed", DeviceKindName((*it)->Kind()));
        return;
      }
      Log::Info("input: gamepad \"{}\" disconnected", (*it)->Name());
      // This list holds raw pointers, so the device must leave it before it is destroyed below, or
      // the `actuated` listeners would be handed a dangling reference.
      std::erase(actuated_now_, it->get());
      devices_.erase(it);
      devices_changed_ = true;
      values_changed_ = true;
      return;
    }
    case detail::QueuedInput::Set:
    case detail::QueuedInput::Add: {
      // A negative id means the oldest device of the path's kind.
      InputDevice* d = q.device_id >= 0 ? FindDevice(q.device_id) : FirstDevice(q.ref.kind);
      // The kind must match because WriteControl takes offsets from the layout of the ref's kind,
      // while the row has the size of the device's own layout.
      if (!d || d->Kind() != q.ref.kind) {
        if (!q.path.empty())
          Log::Error("input: no {} to set \"{}\" on", DeviceKindName(q.ref.kind), q.path);
        return;
      }
      // Add sums within a phase: a delta zeroed at the start and then changed by 3 and by 4 ends
      // at 7, where Set would leave 4.
      bool moved = detail::WriteControl(d->values_, q.ref, q.value, q.op == detail::QueuedInput::Add);
      d->written_since_clear_ = true;
      values_changed_ = true;
      // The flag keeps a device to one entry in the list, however many of its controls were
      // written.
      if (moved && !d->actuated_this_frame_) {
        d->actuated_this_frame_ = true;
        actuated_now_.push_back(d);
      }
      return;
    }
  }
}

void InputSystem::ApplyQueued() {
  if (queue_.empty() && scheduled_.empty()) return;  // most phases: nothing came
  // A listener may queue more while this runs: index walk over a swapped-out batch.
  std::vector<detail::QueuedInput> batch;
  batch.swap(queue_);
  for (const detail::QueuedInput& q : batch) Apply(q);
  // If something was queued meanwhile it stays in queue_ for the next phase, and the old buffer is
  // let go.
  if (queue_.empty()) {
    batch.clear();
    queue_.swap(batch);  // keep the capacity
  }
  // Then the scheduled changes that are due (after the queue, so a device
  // queued before the first frame is there for them).
  const double now_s = engine_.GetClock().Time_s();
  // The small tolerance lets a change fire in its intended frame when summed frame times fall just
  // short of it.
  while (scheduled_next_ < scheduled_.size() && scheduled_[scheduled_next_].at_s <= now_s + 1e-9) {
    Apply(scheduled_[scheduled_next_++]);
  }
  // Applied entries stay at the front until the last one is done, which avoids shifting the vector
  // for each. PendingScheduled subtracts them for that reason.
  if (scheduled_next_ == scheduled_.size()) {
    scheduled_.clear();
    scheduled_next_ = 0;
  }
}

// --- the input phase ----------------------------------------------------------------------

void InputSystem::Input() {
  if (!driven_by_window_) RunPhase();
}

void InputSystem::RunPhase() {
  values_changed_ = false;
  for (const auto& d : devices_) {
    if (d->written_since_clear_) {
      d->written_since_clear_ = false;
      // Deltas written in the last phase stay readable until here. Clearing a non-zero one counts
      // as a change, so maps are evaluated once more and can see it return to 0.
      values_changed_ |= detail::ClearPerFrame(d->values_, d->Kind());
    }
    d->actuated_this_frame_ = false;
  }
  actuated_now_.clear();
  ApplyQueued();
  if (devices_changed_) {
    devices_changed_ = false;
    for (InputActionMap* m : maps_)
      if (m) m->Resolve();
  }
  if (!actuated.Empty()) {
    for (std::size_t i = 0; i < actuated_now_.size(); ++i) actuated.Invoke(*actuated_now_[i]);
  }
  const double now_s = Now_s();
  // While this is set, RemoveMap empties a slot instead of erasing it, so a callback that disables
  // a map does not shift the ones still to be visited.
  evaluating_ = true;
  // Actions change only with their controls, their map (enabled, rebound) or,
  // for a tap being held, with time: a map none of these touched is skipped.
  for (std::size_t i = 0; i < maps_.size(); ++i) {
    // The size is read again on each pass, so a map added by a callback is reached in this same
    // loop; the index stays good if the vector reallocates.
    InputActionMap* m = maps_[i];
    if (m && (values_changed_ || m->stale_ || m->timed_)) m->Evaluate(now_s);
  }
  evaluating_ = false;
  std::erase(maps_, nullptr);
}

void InputSystem::AddMap(InputActionMap* map) {
  // Adding a map twice has no effect, which keeps it from being evaluated twice in a phase.
  if (std::find(maps_.begin(), maps_.end(), map) == maps_.end()) maps_.push_back(map);
}

void InputSystem::RemoveMap(InputActionMap* map) {
  auto it = std::find(maps_.begin(), maps_.end(), map);
  if (it == maps_.end()) return;
  if (evaluating_) {
    *it = nullptr;  // compacted after the evaluation
  } else {
    maps_.erase(it);
  }
}

}  // namespace eng
