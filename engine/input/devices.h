#pragma once
// Input devices and control paths.
//
// A device is a keyboard, a mouse, a gamepad or a touchscreen; its state is a
// fixed row of float values, one a button or axis, two a vector. A control
// path names controls the way bindings do:
//
//   "<Keyboard>/w"              a key (0 or 1)
//   "<Mouse>/delta/x"           one axis of a vector control (pixels this frame)
//   "<Gamepad>/leftStick"       a vector control (-1..1 per axis)
//   "<Gamepad>/rightStick/left" one direction of a vector, 0..1, button-like
//   "<Gamepad>/dpad/up"         a d-pad button (the "dpad" vector follows them)
//   "<Touchscreen>/touch0/position"
//   "*/{Back}"                  every control of any device with that usage
//   "<Gamepad>"                 a device kind (control schemes)
//
// Names: keys a..z, 0..9, f1..f12, space, enter, escape, tab, backspace,
// delete, insert, home, end, pageUp, pageDown, upArrow, downArrow, leftArrow,
// rightArrow, comma, period, slash, semicolon, quote, minus, equals,
// leftBracket, rightBracket, backslash, backquote, leftShift, rightShift,
// leftCtrl, rightCtrl, leftAlt, rightAlt, and shift, ctrl, alt (either side).
// Mouse: position, delta, scroll (vectors), leftButton, rightButton,
// middleButton, backButton, forwardButton. Gamepad: leftStick, rightStick,
// dpad (vectors), leftTrigger, rightTrigger (0..1), buttonSouth, buttonEast,
// buttonWest, buttonNorth, leftShoulder, rightShoulder, start, select,
// leftStickPress, rightStickPress, dpad/up, dpad/down, dpad/left, dpad/right.
// Touchscreen: touch0..touch9, each with press, position, delta.
// Usages: Back and Cancel (escape, buttonEast), Submit (enter, buttonSouth),
// Menu (start).
//
// Gamepad sticks are read through a radial dead zone (0.125..0.925 of full
// deflection map to 0..1), so a resting stick reads (0, 0) on any pad.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {

enum class DeviceKind : std::uint8_t { Keyboard, Mouse, Gamepad, Touchscreen };
// "Keyboard", "Mouse", "Gamepad", "Touchscreen".
std::string_view DeviceKindName(DeviceKind kind);

// What a control reads as.
enum class ControlShape : std::uint8_t { Button, Axis, Vector2 };

// One live device. Made and removed by the InputSystem (input.h).
class InputDevice {
 public:
  InputDevice(int id, DeviceKind kind, std::string name);
  int Id() const { return id_; }  // unique for the system's life; never reused
  DeviceKind Kind() const { return kind_; }
  const std::string& Name() const { return name_; }
  // The current value of a control of this device ("w", "leftStick/x"), as a
  // vector (a button or axis in x). (0, 0) when the name is unknown.
  Vec2 Read(std::string_view control) const;
  const std::vector<float>& Values() const { return values_; }

 private:
  friend class InputSystem;
  int id_;
  DeviceKind kind_;
  std::string name_;
  std::vector<float> values_;
  bool actuated_this_frame_ = false;  // some control went from rest to non-rest in this input phase
  // A control was written since the per-frame controls were last zeroed (a
  // new device's values are all zero): an input phase with nothing written
  // skips the clearing.
  bool written_since_clear_ = false;
};

// The shape of the control a path names ("<Gamepad>/leftStick" is a Vector2,
// "<Gamepad>/leftStick/up" a Button); false for a bad path.
bool ControlPathShape(std::string_view path, ControlShape& shape);

// Why a control path cannot be used; empty when it can. `device_only` accepts
// only device paths ("<Gamepad>"), as control schemes name them.
std::string ControlPathProblem(std::string_view path, bool device_only = false);

}  // namespace eng
