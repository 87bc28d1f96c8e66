#pragma once
// The run-time state behind actions and bindings (engine/input only).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/actions.h"
#include "engine/input/internal/controls.h"

namespace eng::detail {

struct Processor {
  enum Kind : std::uint8_t { AxisDeadzone, Scale } kind = AxisDeadzone;
  float a = 0.125f;  // AxisDeadzone: min; Scale: factor
  float b = 0.925f;  // AxisDeadzone: max
  Vec2 Apply(Vec2 v) const;
};

struct Tap {
  bool on = false;
  float duration_s = 0.2f;
  float press_point = 0.5f;
};

// Parses "AxisDeadzone(min=0.1),Scale(factor=2)"; false with `error` naming the first bad one.
bool ParseProcessors(std::string_view text, std::vector<Processor>& out, std::string& error);
// Parses "Tap(duration=0.3)" (the only interaction); false with `error` otherwise.
bool ParseInteractions(std::string_view text, Tap& out, std::string& error);

// A control read on one device.
struct Source {
  const InputDevice* device = nullptr;
  ControlRef ref;
};

// One part of a composite, or the whole of a plain binding.
struct Part {
  enum Role : std::uint8_t { Plain, Up, Down, Left, Right, Modifier, Binding } role = Plain;
  std::vector<ControlRef> refs;  // what the path names, every device kind
  std::vector<std::string> groups;
  std::vector<Processor> processors;
  std::vector<Source> sources;  // resolved against the live devices
  bool active = true;           // in the binding mask
  Vec2 Read(bool as_vector) const;  // strongest source, then processors
};

// One top-level binding (plain or composite) of an action.
struct BindingState {
  enum Composite : std::uint8_t { None, TwoD, OneModifier } composite = None;
  int action = -1;  // index into the map's actions
  std::vector<Part> parts;
  std::vector<Processor> processors;  // a composite's own
  Tap tap;
  bool vector_result = false;  // reads as a vector
  Vec2 Read() const;
  bool Active() const;
};

struct ActionState {
  std::vector<int> bindings;  // indices into the map's binding_states_
  std::vector<Processor> processors;
  Tap tap;
  ActionPhase phase = ActionPhase::Disabled;
  Vec2 value;
  bool performed_this_press = false;
  bool wait_for_release = false;  // held when enabled without the initial-state check
  bool tap_expired = false;
  double tap_start_s = 0;

  // One input phase: `v` is the action's value now. Delivers callbacks; stops
  // at once when one of them destroys the asset (`alive` turns false) or
  // disables the map.
  void Step(InputAction& action, Vec2 v, double now_s, const std::shared_ptr<bool>& alive);
  // Sets the phase and runs its callbacks; false when the caller must stop.
  bool Deliver(InputAction& action, ActionPhase phase, Vec2 v, double now_s, const std::shared_ptr<bool>& alive);
};

}  // namespace eng::detail
