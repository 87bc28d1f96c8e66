/*
 * Maps control names to slots in a device's flat row of floats, and reads and writes those slots.
 * The layouts, one per device kind, are built together on the first LayoutOf call and hold names,
 * shapes and offsets. Parsing turns a path into ControlRefs: a kind, an index into that kind's
 * layout and an optional part of a vector. ReadControl and WriteControl turn a ref back into
 * offsets, so a ref and the row it is used on must belong to the same kind; neither function
 * checks this. WriteControl also refreshes dependent values (dead-zoned sticks, d-pad, plain
 * modifiers), so reads stay simple lookups.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/input/devices.h"
#include "engine/input/internal/controls.h"

namespace eng {
namespace detail {
namespace {

// MakeKeyboard gives these names one float each, in this order. The plain modifiers are not listed
// here because it appends them itself.
constexpr std::string_view kKeys[] = {
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
    "space", "enter", "escape", "tab", "backspace", "delete", "insert", "home", "end", "pageUp",
    "pageDown", "upArrow", "downArrow", "leftArrow", "rightArrow", "comma", "period", "slash",
    "semicolon", "quote", "minus", "equals", "leftBracket", "rightBracket", "backslash", "backquote",
    "leftShift", "rightShift", "leftCtrl", "rightCtrl", "leftAlt", "rightAlt"};

// Hands out value slots in call order: a control starts where the previous one ended, so
// reordering the calls in a Make function shifts offsets but leaves names valid. A builder is good
// for one layout, because Done moves the result out.
class LayoutBuilder {
 public:
  LayoutBuilder& Button(std::string name, Follow follow = Follow::None) {
    Add(std::move(name), ControlShape::Button, 1, follow);
    return *this;
  }
  LayoutBuilder& Axis(std::string name) {
    Add(std::move(name), ControlShape::Axis, 1, Follow::None);
    return *this;
  }
  LayoutBuilder& Vector(std::string name, bool position = false, bool per_frame = false) {
    Add(std::move(name), ControlShape::Vector2, 2, Follow::None);
    layout_.controls.back().is_position = position;
    layout_.controls.back().per_frame = per_frame;
    return *this;
  }
  // A stick: written raw, read through the dead zone (two more values).
  LayoutBuilder& Stick(std::string name) {
    // Add reserves the filtered pair that reads use; the raw pair is then reserved right behind
    // it. For the gamepad's rightStick that gives read = 4, write = 6 and a size of 8. Keeping the
    // raw pair lets one axis be written without feeding filtered values through the dead zone
    // again.
    Add(std::move(name), ControlShape::Vector2, 2, Follow::Stick);
    layout_.controls.back().write = layout_.size;
    layout_.size += 2;
    return *this;
  }
  LayoutBuilder& Modifier(std::string name) {
    Add(std::move(name), ControlShape::Button, 1, Follow::Modifier);
    return *this;
  }
  LayoutBuilder& DpadVector() {
    Add("dpad", ControlShape::Vector2, 2, Follow::DpadVector);
    return *this;
  }
  Layout Done() {
    // Collects the slots ClearPerFrame must zero. For the mouse, delta at 2 and scroll at 4 give
    // 2, 3, 4, 5. Using the read offset is enough because Vector leaves read and write equal.
    for (const ControlInfo& c : layout_.controls) {
      if (!c.per_frame) continue;
      layout_.per_frame_values.push_back(c.read);
      if (c.shape == ControlShape::Vector2) layout_.per_frame_values.push_back(static_cast<std::uint16_t>(c.read + 1));
    }
    return std::move(layout_);
  }

 private:
  void Add(std::string name, ControlShape shape, int width, Follow follow) {
    ControlInfo c;
    c.name = std::move(name);
    c.shape = shape;
    // The offset is taken before the size grows, so size is both the next free slot and the length
    // a value row needs.
    c.read = c.write = layout_.size;
    c.follow = follow;
    layout_.size = static_cast<std::uint16_t>(layout_.size + width);
    layout_.controls.push_back(std::move(c));
  }
  Layout layout_;
};

Layout MakeKeyboard() {
  LayoutBuilder b;
  for (std::string_view k : kKeys) {
    // Both tests are needed: "leftArrow" and "rightBracket" also begin with a side but are
    // ordinary keys.
    bool side = k.starts_with("left") || k.starts_with("right");
    bool modifier = side && (k.ends_with("Shift") || k.ends_with("Ctrl") || k.ends_with("Alt"));
    if (modifier) {
      b.Modifier(std::string(k));
    } else {
      b.Button(std::string(k));
    }
  }
  // WriteControl looks these up by the lowercased modifier name and dereferences the result, so a
  // modifier key added to the list needs its plain partner here.
  b.Button("shift").Button("ctrl").Button("alt");
  return b.Done();
}

Layout MakeMouse() {
  LayoutBuilder b;
  b.Vector("position", /*position=*/true).Vector("delta", false, /*per_frame=*/true).Vector("scroll", false, true);
  b.Button("leftButton").Button("rightButton").Button("middleButton").Button("backButton").Button("forwardButton");
  return b.Done();
}

Layout MakeGamepad() {
  LayoutBuilder b;
  b.Stick("leftStick").Stick("rightStick").Axis("leftTrigger").Axis("rightTrigger");
  for (const char* n : {"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder", "rightShoulder",
                        "start", "select", "leftStickPress", "rightStickPress"})
    b.Button(n);
  // These names are also looked up by WriteControl, which keeps the four buttons and the "dpad"
  // vector in step. A renamed button must be changed there too.
  for (const char* n : {"dpad/up", "dpad/down", "dpad/left", "dpad/right"}) b.Button(n, Follow::DpadButton);
  b.DpadVector();
  return b.Done();
}

Layout MakeTouchscreen() {
  LayoutBuilder b;
  for (int i = 0; i < 10; ++i) {
    // A touch takes five values, press then position then delta, so touch3 has its press at 15,
    // position at 16 and 17, and delta at 18 and 19.
    std::string t = fmt::format("touch{}", i);
    b.Button(t + "/press").Vector(t + "/position", /*position=*/true).Vector(t + "/delta", false, /*per_frame=*/true);
  }
  return b.Done();
}

struct Usage {
  std::string_view name;
  DeviceKind kind;
  std::string_view control;
};
constexpr Usage kUsages[] = {
    {"Back", DeviceKind::Keyboard, "escape"},    {"Back", DeviceKind::Gamepad, "buttonEast"},
    {"Cancel", DeviceKind::Keyboard, "escape"},  {"Cancel", DeviceKind::Gamepad, "buttonEast"},
    {"Submit", DeviceKind::Keyboard, "enter"},   {"Submit", DeviceKind::Gamepad, "buttonSouth"},
    {"Menu", DeviceKind::Gamepad, "start"},
};

// The search order for "*" paths, and so the order of their matches; callers that take the first
// match depend on it.
constexpr DeviceKind kKinds[] = {DeviceKind::Keyboard, DeviceKind::Mouse, DeviceKind::Gamepad, DeviceKind::Touchscreen};

// Finds `control` ("w", "leftStick/left") on `kind`: exact names first, then a
// vector's part.
bool FindControl(DeviceKind kind, std::string_view control, ControlRef& out) {
  const Layout& layout = LayoutOf(kind);
  out.kind = kind;
  // The exact match must come first: "dpad/up" is a button of its own and would otherwise be taken
  // as the up part of the "dpad" vector. "dpad/x" has no exact match and does go on to the vector.
  if (int i = layout.IndexOf(control); i >= 0) {
    out.control = static_cast<std::uint16_t>(i);
    out.derive = Derive::None;
    return true;
  }
  // The last slash is the one that splits, because control names may hold slashes:
  // "touch0/position/x" becomes "touch0/position" and "x".
  auto slash = control.rfind('/');
  if (slash == std::string_view::npos) return false;
  int i = layout.IndexOf(control.substr(0, slash));
  // Requiring a vector here is what lets ReadControl and WriteControl use p[1] for the y parts
  // without checking the shape.
  if (i < 0 || layout.controls[i].shape != ControlShape::Vector2) return false;
  std::string_view part = control.substr(slash + 1);
  static constexpr std::pair<std::string_view, Derive> kParts[] = {{"x", Derive::X},       {"y", Derive::Y},
                                                                   {"left", Derive::Left}, {"right", Derive::Right},
                                                                   {"up", Derive::Up},     {"down", Derive::Down}};
  for (auto [name, derive] : kParts) {
    if (part == name) {
      out.control = static_cast<std::uint16_t>(i);
      out.derive = derive;
      return true;
    }
  }
  return false;
}

float Mag(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

const ControlInfo* Layout::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &controls[static_cast<std::size_t>(i)];
}

int Layout::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].name == name) return static_cast<int>(i);
  return -1;
}

const Layout& LayoutOf(DeviceKind kind) {
  // The order must follow the DeviceKind enumerators, since the kind is the index. The array is
  // built on the first call and never changed, so references into it, and the indices held by
  // ControlRefs, stay valid until the program ends.
  static const Layout layouts[] = {MakeKeyboard(), MakeMouse(), MakeGamepad(), MakeTouchscreen()};
  return layouts[static_cast<int>(kind)];
}

ControlShape ShapeOf(const ControlRef& ref) {
  const ControlInfo& c = LayoutOf(ref.kind).controls[ref.control];
  switch (ref.derive) {
    case Derive::None:
      return c.shape;
    case Derive::X:
    case Derive::Y:
      return ControlShape::Axis;
    default:
      return ControlShape::Button;  // a direction reads 0..1, like a pressure button
  }
}

bool ParseDevicePath(std::string_view path, DeviceKind& kind) {
  for (DeviceKind k : kKinds) {
    // The length test comes first and rejects an empty path before front() and back() are called
    // on it. "<Mouse>" is 7 characters, 5 for the name and 2 for the brackets. On failure `kind`
    // is left as it was.
    if (path.size() == DeviceKindName(k).size() + 2 && path.front() == '<' && path.back() == '>' &&
        path.substr(1, path.size() - 2) == DeviceKindName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool ParseControlPath(std::string_view path, std::vector<ControlRef>& out, std::string& error) {
  // Earlier matches are dropped even if the path turns out bad, and success implies at least one
  // entry, so callers may use front() without a check.
  out.clear();
  auto fail = [&] {
    error = fmt::format("unknown control path \"{}\"", path);
    return false;
  };
  auto slash = path.find('/');
  // Refuses a path with no slash, such as "<Keyboard>", and one with nothing after the slash.
  if (slash == std::string_view::npos || slash + 1 >= path.size()) return fail();
  std::string_view device = path.substr(0, slash), control = path.substr(slash + 1);
  bool any = device == "*";
  DeviceKind kind{};
  if (!any && !ParseDevicePath(device, kind)) return fail();
  if (control.size() > 2 && control.front() == '{' && control.back() == '}') {
    std::string_view usage = control.substr(1, control.size() - 2);
    for (const Usage& u : kUsages) {
      if (u.name != usage || (!any && u.kind != kind)) continue;
      ControlRef r;
      // The result is not looked at, so a usage entry must name a control that its kind's layout
      // has.
      FindControl(u.kind, u.control, r);
      out.push_back(r);
    }
    return out.empty() ? fail() : true;
  }
  for (DeviceKind k : kKinds) {
    if (!any && k != kind) continue;
    ControlRef r;
    if (FindControl(k, control, r)) out.push_back(r);
  }
  return out.empty() ? fail() : true;
}

Vec2 ReadControl(const std::vector<float>& v, const ControlRef& ref) {
  const ControlInfo& c = LayoutOf(ref.kind).controls[ref.control];
  // Reads start at the read offset, which for a stick is the dead-zoned pair and not the raw one.
  const float* p = v.data() + c.read;
  switch (ref.derive) {
    case Derive::None:
      return c.shape == ControlShape::Vector2 ? Vec2{p[0], p[1]} : Vec2{p[0], 0};
    case Derive::X:
      return {p[0], 0};
    case Derive::Y:
      // A single part is returned in x whichever axis it comes from, so callers treat it like a
      // button or trigger.
      return {p[1], 0};
    case Derive::Left:
      // A direction is the half of its axis on that side, made positive: with x at -0.6, left
      // reads 0.6 and right reads 0.
      return {std::max(0.0f, -p[0]), 0};
    case Derive::Right:
      return {std::max(0.0f, p[0]), 0};
    case Derive::Up:
      return {std::max(0.0f, p[1]), 0};
    case Derive::Down:
      return {std::max(0.0f, -p[1]), 0};
  }
  return {};
}

Vec2 StickDeadzone(Vec2 raw) {
  constexpr float kMin = 0.125f, kMax = 0.925f;
  float len = Mag(raw);
  // Also keeps a zero length away from the division below.
  if (len <= kMin) return {};
  // Rescales the length and keeps the direction. A raw (0.3, 0.4) has length 0.5, which becomes
  // 0.375 / 0.8 = 0.469, giving about (0.28, 0.375). A corner push of (1, 1) is longer than kMax
  // and comes out with length 1.
  float scaled = len >= kMax ? 1.0f : (len - kMin) / (kMax - kMin);
  return raw * (scaled / len);
}

// Stores a value, or adds to it, then updates whatever follows the control. Returns whether the
// control is off rest afterwards, whatever it was before.
bool WriteControl(std::vector<float>& v, const ControlRef& ref, Vec2 value, bool add) {
  const Layout& layout = LayoutOf(ref.kind);
  const ControlInfo& c = layout.controls[ref.control];
  float* p = v.data() + c.write;
  auto put = [&](float& slot, float x) { slot = add ? slot + x : x; };
  // A NaN or infinity would otherwise stay in the row, and adding to it later could not bring it
  // back to a finite value.
  if (!std::isfinite(value.x)) value.x = 0;
  if (!std::isfinite(value.y)) value.y = 0;
  switch (ref.derive) {
    case Derive::None:
      put(p[0], value.x);
      if (c.shape == ControlShape::Vector2) put(p[1], value.y);
      break;
    case Derive::X:
      put(p[0], value.x);
      break;
    case Derive::Y:
      put(p[1], value.x);
      break;
    case Derive::Left:
      // Opposite directions share one slot: setting left to 0.5 stores x = -0.5 and replaces any
      // push to the right.
      put(p[0], -value.x);
      break;
    case Derive::Right:
      put(p[0], value.x);
      break;
    case Derive::Up:
      put(p[1], value.x);
      break;
    case Derive::Down:
      put(p[1], -value.x);
      break;
  }
  switch (c.follow) {
    case Follow::Stick: {
      // The clamp is applied to a copy; the raw slots keep what was written. The filter always
      // runs on both axes, because the dead zone depends on the length of the whole vector.
      Vec2 raw{std::clamp(p[0], -1.0f, 1.0f), std::clamp(p[1], -1.0f, 1.0f)};
      Vec2 dz = StickDeadzone(raw);
      v[c.read] = dz.x;
      v[c.read + 1u] = dz.y;
      break;
    }
    case Follow::DpadButton:
    case Follow::DpadVector: {
      const ControlInfo& up = *layout.Find("dpad/up");
      const ControlInfo& down = *layout.Find("dpad/down");
      const ControlInfo& left = *layout.Find("dpad/left");
      const ControlInfo& right = *layout.Find("dpad/right");
      const ControlInfo& vec = *layout.Find("dpad");
      // The control just written is the source and the other side is derived from it. A vector of
      // (-1, 0) sets left to 1 and the other three to 0; left and right held together give a
      // vector x of 0.
      if (c.follow == Follow::DpadVector) {
        v[right.read] = std::max(0.0f, v[vec.read]);
        v[left.read] = std::max(0.0f, -v[vec.read]);
        v[up.read] = std::max(0.0f, v[vec.read + 1u]);
        v[down.read] = std::max(0.0f, -v[vec.read + 1u]);
      } else {
        v[vec.read] = v[right.read] - v[left.read];
        v[vec.read + 1u] = v[up.read] - v[down.read];
      }
      break;
    }
    case Follow::Modifier: {
      // "leftShift" -> "shift": either side holds the plain modifier.
      std::string_view name = c.name;
      std::string_view plain = name.starts_with("left") ? name.substr(4) : name.substr(5);
      std::string lower(plain);
      lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
      const ControlInfo& both = *layout.Find(lower);
      const ControlInfo& l = *layout.Find("left" + std::string(plain));
      const ControlInfo& r = *layout.Find("right" + std::string(plain));
      // Taking the larger side keeps "shift" at 1 when leftShift is released while rightShift is
      // still down.
      v[both.read] = std::max(v[l.read], v[r.read]);
      break;
    }
    case Follow::None:
      break;
  }
  if (c.is_position || c.per_frame) return false;  // movement is not actuation
  // Reads the whole control, not just the written part, and after the dead zone, so a stick
  // drifting within 0.125 of its centre does not count as actuated.
  return Mag(ReadControl(v, {ref.kind, ref.control, Derive::None})) > 0;
}

bool ClearPerFrame(std::vector<float>& v, DeviceKind kind) {
  bool cleared = false;
  for (std::uint16_t i : LayoutOf(kind).per_frame_values) {
    // The old value has to be tested before it is zeroed. A true result tells the caller that
    // something visible changed, though no new input came.
    cleared |= v[i] != 0;
    v[i] = 0;
  }
  return cleared;
}

}  // namespace detail

std::string_view DeviceKindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Keyboard:
      return "Keyboard";
    case DeviceKind::Mouse:
      return "Mouse";
    case DeviceKind::Gamepad:
      return "Gamepad";
    case DeviceKind::Touchscreen:
      return "Touchscreen";
  }
  return "?";
}

InputDevice::InputDevice(int id, DeviceKind kind, std::string name)
    : id_(id), kind_(kind), name_(std::move(name)), values_(detail::LayoutOf(kind).size, 0.0f) {}

Vec2 InputDevice::Read(std::string_view control) const {
  std::vector<detail::ControlRef> refs;
  std::string error;
  // Going through the path parser means parts such as "leftStick/x" and usages such as "{Back}"
  // work here too. It formats a string and searches names on each call.
  if (!detail::ParseControlPath(fmt::format("<{}>/{}", DeviceKindName(kind_), control), refs, error)) return {};
  return detail::ReadControl(values_, refs.front());
}

bool ControlPathShape(std::string_view path, ControlShape& shape) {
  std::vector<detail::ControlRef> refs;
  std::string error;
  if (!detail::ParseControlPath(path, refs, error)) return false;
  // For a path with several matches the shape is that of the first one.
  shape = detail::ShapeOf(refs.front());
  return true;
}

std::string ControlPathProblem(std::string_view path, bool device_only) {
  DeviceKind kind;
  // A bare device path is accepted in both modes; `device_only` merely stops control paths from
  // being tried.
  if (detail::ParseDevicePath(path, kind)) return {};
  if (device_only) return fmt::format("unknown device path \"{}\"", path);
  std::vector<detail::ControlRef> refs;
  std::string error;
  return detail::ParseControlPath(path, refs, error) ? std::string() : error;
}

}  // namespace eng
