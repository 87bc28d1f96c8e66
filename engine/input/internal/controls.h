#pragma once
// Device layouts and parsed control paths (engine/input only).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/devices.h"

namespace eng::detail {

// How a path reads part of a control: one axis or one direction of a vector.
enum class Derive : std::uint8_t { None, X, Y, Left, Right, Up, Down };

// What a control does after a write, so related values follow.
enum class Follow : std::uint8_t { None, Stick, DpadButton, DpadVector, Modifier };

struct ControlInfo {
  std::string name;
  ControlShape shape = ControlShape::Button;
  std::uint16_t read = 0;   // offset of the value read
  std::uint16_t write = 0;  // offset written (a stick's raw value; usually == read)
  Follow follow = Follow::None;
  bool is_position = false;  // changes of it are movement, not actuation
  bool per_frame = false;    // cleared at the start of each input phase (deltas, scroll)
};

struct Layout {
  std::vector<ControlInfo> controls;
  std::uint16_t size = 0;
  std::vector<std::uint16_t> per_frame_values;  // offsets of the per-frame controls' values
  const ControlInfo* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;
};
const Layout& LayoutOf(DeviceKind kind);

// One control of one device kind, as a path names it.
struct ControlRef {
  DeviceKind kind = DeviceKind::Keyboard;
  std::uint16_t control = 0;  // index into LayoutOf(kind).controls
  Derive derive = Derive::None;
};

// The shape a reference reads as (a vector's part reads as an axis or button).
ControlShape ShapeOf(const ControlRef& ref);

// Parses a control path into every control it names; false with `error`
// ("unknown control path \"<Gamepad>/leftStik\"") when it names none.
bool ParseControlPath(std::string_view path, std::vector<ControlRef>& out, std::string& error);
// Parses "<Gamepad>" into its kind; false for anything else.
bool ParseDevicePath(std::string_view path, DeviceKind& kind);

// Reads a reference from a device's values (an axis or button in x).
Vec2 ReadControl(const std::vector<float>& values, const ControlRef& ref);
// Writes `value` through a reference (`add`: adds to what is there) and keeps
// the related values in step. Returns whether the write actuated the device
// (a non-rest value on a control that is not a position, delta or scroll).
bool WriteControl(std::vector<float>& values, const ControlRef& ref, Vec2 value, bool add);
// Zeroes the per-frame controls (deltas, scrolls); true when one was not zero.
bool ClearPerFrame(std::vector<float>& values, DeviceKind kind);

// The radial dead zone of gamepad sticks: lengths 0.125..0.925 map to 0..1.
Vec2 StickDeadzone(Vec2 raw);

}  // namespace eng::detail
