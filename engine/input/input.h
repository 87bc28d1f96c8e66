#pragma once
// The input system: live devices, their events, and the action maps it
// evaluates, as an engine system working in the frame's input phase.
//
//   eng::InputSystem& input = eng::InputSystem::Of(engine);   // made on first use
//   input.QueueControl("<Keyboard>/w", 1);                    // a test or a script presses W
//   engine.RunFrame(dt_s);                                    // applied, then actions evaluated
//
// Every change of device state goes through one queue, in the order it
// arrived: SDL events from the window's event listener (HandleSdlEvent) and the
// injected changes of tests, the headless runner and the on-screen controls
// (QueueControl, QueueAddGamepad, QueueRemoveDevice, ScheduleControl). The
// input phase (1) then: clears the per-frame controls (mouse and touch
// deltas, scroll), applies the queue, rebinds enabled maps if devices came or
// went, tells `actuated` listeners which devices were actuated, and evaluates
// every enabled action map, whose callbacks run there, on the main thread.
//
// Devices: a keyboard, a mouse and a touchscreen always exist; gamepads come
// and go (SDL's game-controller mapping and hot-plug, or QueueAddGamepad).
// Positions and deltas are window pixels from the top-left, y down. A device
// removed while it drives an action cancels that action in the same phase.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/handler.h"
#include "engine/core/math.h"
#include "engine/input/actions.h"
#include "engine/input/devices.h"

union SDL_Event;

namespace eng {

namespace detail {
struct QueuedInput;
struct SdlPads;
struct SdlPadsDeleter {
  void operator()(SdlPads* p) const;
};
}  // namespace detail

class InputSystem : public System {
 public:
  // The engine's input system, added on first use.
  static InputSystem& Of(Engine& engine);
  static InputSystem* Find(Engine& engine);

  explicit InputSystem(Engine& engine);
  ~InputSystem() override;

  // Frame phase 1: RunPhase, unless the window drives it (below).
  void Input() override;
  // The input phase's work: clear per-frame controls, apply the queue, rebind,
  // tell `actuated` listeners, evaluate the enabled maps.
  void RunPhase();
  // With a window, the app runs RunPhase from the window's after-poll
  // listener, inside the renderer's part of phase 1, so events polled this
  // frame are read this frame whichever system was added first. Input() then
  // does nothing.
  void SetDrivenByWindow(bool driven) { driven_by_window_ = driven; }

  // --- devices ----------------------------------------------------------------
  const std::vector<std::unique_ptr<InputDevice>>& Devices() const { return devices_; }
  InputDevice* FindDevice(int id) const;
  InputDevice* FirstDevice(DeviceKind kind) const;  // oldest of that kind

  // --- injected changes (applied at the next input phase, in order) --------
  // Sets a control ("<Gamepad>/leftStick", "<Keyboard>/w", "<Gamepad>/rightStick/left")
  // on device `device_id`, or on the oldest device of the path's kind. False,
  // with an error naming the path, for a path naming no single device kind's
  // control; false (logged) when no such device exists when applied.
  bool QueueControl(std::string_view path, Vec2 value, int device_id = -1);
  bool QueueControl(std::string_view path, float value, int device_id = -1) {
    return QueueControl(path, Vec2{value, 0}, device_id);
  }
  // A new gamepad (for tests, scripts and the on-screen controls); its id, which
  // the device carries once the queue is applied.
  int QueueAddGamepad(std::string name);
  // The device goes away (its actions cancel); keyboard, mouse and touchscreen stay.
  void QueueRemoveDevice(int device_id);
  // QueueControl at a moment of game time: applied in the first input phase
  // whose game time (Clock::Time_s) is at or past `at_s`. False for a bad path.
  bool ScheduleControl(double at_s, std::string_view path, Vec2 value);
  // Scheduled changes not yet applied.
  std::size_t PendingScheduled() const;

  // --- SDL ----------------------------------------------------------------------
  // Starts SDL's game-controller subsystem: pads plugged in now and later
  // arrive as events through HandleSdlEvent. False (logged) when SDL refuses.
  static bool StartSdlGamepads();
  // Takes one SDL event (the window's event listener); key, mouse, wheel, finger
  // and game-controller events are queued, the rest ignored.
  void HandleSdlEvent(const SDL_Event& event);

  // --- listeners ------------------------------------------------------------------
  // Each input phase, before actions are evaluated: each device that some
  // control left rest on (positions, deltas and scroll aside: movement is not
  // actuation), once.
  Event<const InputDevice&> actuated;

  // --- for action maps ------------------------------------------------------------
  void AddMap(InputActionMap* map);
  void RemoveMap(InputActionMap* map);
  double Now_s() const;  // real time of the current input phase

 private:
  int AddDevice(DeviceKind kind, std::string name);
  void ApplyQueued();
  void Apply(const detail::QueuedInput& q);
  void QueueRaw(detail::QueuedInput q);
  void CloseSdlPads();

  Engine& engine_;
  std::vector<std::unique_ptr<InputDevice>> devices_;
  std::vector<detail::QueuedInput> queue_;
  std::vector<detail::QueuedInput> scheduled_;  // sorted by time; applied from the front
  std::size_t scheduled_next_ = 0;
  std::vector<InputActionMap*> maps_;  // enabled maps; null slots compacted after evaluation
  std::vector<InputDevice*> actuated_now_;
  std::unique_ptr<detail::SdlPads, detail::SdlPadsDeleter> pads_;
  int next_device_id_ = 1;
  bool devices_changed_ = false;
  bool values_changed_ = false;  // a control was written or cleared, or a device came or went, this phase
  bool evaluating_ = false;
  bool driven_by_window_ = false;
};

// Makes the input components nameable in data files (PlayerInput).
void RegisterInputTypes();

}  // namespace eng
