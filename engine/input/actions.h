#pragma once
// Input actions: named actions in action maps, bound to device controls,
// delivering started, performed and canceled callbacks.
//
//   auto asset = eng::InputActionAsset::LoadResource(engine.GetResources(), "Input/UserController");
//   eng::InputAction* move = asset->FindAction("PlayerActionMap/Move");
//   move->performed.Add([](const eng::ActionContext& c) { walk = c.ReadVector2(); });
//   asset->UseControlScheme("KeyboardAndMouse");
//   asset->FindMap("PlayerActionMap")->Enable();      // evaluated in each frame's input phase
//
// Asset file (JSON, // comments allowed):
//   {"name": "UserController",
//    "controlSchemes": [{"name": "Gamepad", "bindingGroup": "Gamepad",
//                        "devices": [{"path": "<Gamepad>", "optional": false}]}],
//    "maps": [{"name": "PlayerActionMap", "id": "...",
//      "actions": [{"name": "Move", "id": "...", "type": "Value", "expectedControlType": "Vector2",
//                   "processors": "AxisDeadzone", "interactions": "", "initialStateCheck": true}],
//      "bindings": [
//        {"action": "Move", "path": "<Gamepad>/leftStick", "groups": ["Gamepad"], "processors": "", "interactions": ""},
//        {"action": "Move", "composite": "2DVector", "name": "WASD", "parts": [
//           {"part": "up", "path": "<Keyboard>/w", "groups": ["KeyboardAndMouse"]}, ...]}]}]}
//
// Behaviour:
//  - "Value" actions start and perform when their control leaves rest,
//    perform again on every change, and cancel when it returns to rest.
//    "Button" actions start when actuated, perform once per press past the
//    press point (0.5), cancel on release (below 0.75 × the press point, or at
//    rest). "Button" actions ignore a control already held when enabled until
//    it is released; "Value" actions with the initial-state check act on it.
//  - Several bound controls: the one actuated most drives the action.
//  - Composites: "2DVector" (parts up, down, left, right; a normalised
//    direction), "OneModifier" (parts modifier, binding: the binding's value
//    while the modifier is held).
//  - Processors, applied in order: "AxisDeadzone(min=0.125,max=0.925)"
//    (|v| below min reads 0, above max reads ±1, linear between), "Scale(factor=1)".
//  - Interaction "Tap(duration=0.2,pressPoint=0.5)": started on a press,
//    performed when released within the duration (real time), canceled when held longer.
//  - Bindings in a group take part only when the asset's binding mask is that
//    group or unset; bindings with no group always take part. A control
//    scheme sets the mask to its binding group and limits the devices to its
//    device kinds.
//  - Disabling a map, or the device driving an action going away, cancels
//    the action (a canceled callback) at the next input phase or at once.
// Bad files: a malformed document gives nullptr and one error; an unknown
// control path, composite, part, processor or interaction is one error naming
// it, the map, the action and the binding; that binding is left out and the
// rest loads.
//
// Main thread only. Callbacks run in the engine's input phase (or inside
// Disable); a callback may enable or disable maps and add or remove callbacks.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handler.h"
#include "engine/core/math.h"
#include "engine/input/devices.h"

namespace eng {

class Resources;
class InputSystem;
class InputAction;
class InputActionMap;
class InputActionAsset;
namespace detail {
struct ActionState;
struct BindingState;
struct Processor;
}  // namespace detail

enum class ActionType : std::uint8_t { Value, Button };
enum class ActionPhase : std::uint8_t { Disabled, Waiting, Started, Performed, Canceled };
std::string_view ActionPhaseName(ActionPhase phase);

// What a callback receives: the action, the phase being delivered, the value.
class ActionContext {
 public:
  InputAction& action() const { return *action_; }
  ActionPhase phase() const { return phase_; }
  bool started() const { return phase_ == ActionPhase::Started; }
  bool performed() const { return phase_ == ActionPhase::Performed; }
  bool canceled() const { return phase_ == ActionPhase::Canceled; }
  Vec2 ReadVector2() const { return value_; }
  float ReadFloat() const { return value_.x; }  // a vector reads as its x
  // The button reading: the value's magnitude is at or past the press point.
  bool ReadValueAsButton() const;
  double time_s() const { return time_s_; }  // real time of the input phase

 private:
  friend struct detail::ActionState;
  friend class InputActionMap;
  InputAction* action_ = nullptr;
  ActionPhase phase_ = ActionPhase::Waiting;
  Vec2 value_;
  double time_s_ = 0;
};

using ActionCallback = Handler<const ActionContext&>;

// One binding: a control path, or a composite with its parts.
struct InputBinding {
  std::string name;    // a composite's name ("WASD"), a part's name ("up"), else empty
  std::string id;
  std::string path;    // a control path, or the composite's name ("2DVector")
  std::string action;  // the action's name
  std::vector<std::string> groups;
  std::string processors;
  std::string interactions;
  bool isComposite = false;
  bool isPartOfComposite = false;
  // A mask: matches bindings that have its group (an empty mask matches all).
  static InputBinding MaskByGroup(std::string group);
  // As a mask: every field set here (name, id, path, action; groups: one in
  // common) equals the binding's.
  bool Matches(const InputBinding& binding) const;
};

struct InputControlScheme {
  struct Device {
    std::string path;  // "<Gamepad>"
    bool optional = false;
  };
  std::string name;
  std::string bindingGroup;
  std::vector<Device> devices;
};

class InputAction {
 public:
  ~InputAction();
  InputAction(const InputAction&) = delete;
  InputAction& operator=(const InputAction&) = delete;

  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  ActionType type() const { return type_; }
  const std::string& expectedControlType() const { return expected_control_type_; }
  InputActionMap& actionMap() const { return *map_; }
  ActionPhase phase() const;
  bool enabled() const;
  // The current value (after processors); (0, 0) when at rest or disabled.
  Vec2 ReadVector2() const;
  float ReadFloat() const { return ReadVector2().x; }
  bool IsPressed() const;  // past the press point now
  // Indices into the map's bindings() of this action's bindings (composites and parts).
  const std::vector<int>& bindingIndices() const { return binding_indices_; }

  Event<const ActionContext&> started;
  Event<const ActionContext&> performed;
  Event<const ActionContext&> canceled;

 private:
  friend class InputActionMap;
  friend class InputActionAsset;
  friend struct detail::ActionState;
  InputAction() = default;

  std::string name_, id_, expected_control_type_;
  ActionType type_ = ActionType::Value;
  bool initial_state_check_ = false;
  InputActionMap* map_ = nullptr;
  std::vector<int> binding_indices_;
  std::unique_ptr<detail::ActionState> state_;
};

class InputActionMap {
 public:
  ~InputActionMap();
  InputActionMap(const InputActionMap&) = delete;
  InputActionMap& operator=(const InputActionMap&) = delete;

  const std::string& name() const { return name_; }
  const std::string& id() const { return id_; }
  InputActionAsset& asset() const { return *asset_; }
  // In file order.
  const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
  const std::vector<InputBinding>& bindings() const { return bindings_; }
  InputAction* FindAction(std::string_view name_or_id) const;

  // Evaluated in each input phase of the current engine while enabled. Enable
  // without a running engine logs an error and does nothing.
  void Enable();
  // Cancels actions in progress (their canceled callbacks run now).
  void Disable();
  bool enabled() const { return enabled_; }

 private:
  friend class InputActionAsset;
  friend class InputSystem;
  friend class InputAction;
  InputActionMap() = default;
  void Resolve();           // binds to the system's devices under the asset's mask
  void Evaluate(double now_s);  // one input phase
  void CancelAll(double now_s);

  std::string name_, id_;
  InputActionAsset* asset_ = nullptr;
  std::vector<std::unique_ptr<InputAction>> actions_;
  std::vector<InputBinding> bindings_;
  std::vector<std::unique_ptr<detail::BindingState>> binding_states_;  // one per top-level binding
  InputSystem* system_ = nullptr;
  bool enabled_ = false;
  bool stale_ = true;   // enabled or rebound since its last whole evaluation
  bool timed_ = false;  // some action waits on time (a tap held), so every phase evaluates
};

class InputActionAsset {
 public:
  // From the text of an asset file; `source_name` names it in errors.
  static std::unique_ptr<InputActionAsset> Parse(std::string_view text, const std::string& source_name);
  // The file of a resource path ("Input/UserController" is resources/Input/UserController.json).
  static std::unique_ptr<InputActionAsset> LoadResource(Resources& resources, std::string_view path);

  ~InputActionAsset();  // disables its maps (no callbacks)
  InputActionAsset(const InputActionAsset&) = delete;
  InputActionAsset& operator=(const InputActionAsset&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return maps_; }
  const std::vector<InputControlScheme>& controlSchemes() const { return schemes_; }
  InputActionMap* FindMap(std::string_view name_or_id) const;
  // "Map/Action", an action's name (first map that has it) or its id; nullptr when none.
  InputAction* FindAction(std::string_view name_or_id) const;
  // The first binding (in map, then file order) that `mask` matches: its index
  // among its action's bindingIndices(), with the action in `action`; -1 when none.
  int FindBinding(const InputBinding& mask, InputAction** action) const;
  // Index into controlSchemes() of the scheme with this name; -1 when none.
  int FindControlSchemeIndex(std::string_view name) const;

  void Enable();   // every map
  void Disable();
  bool enabled() const;  // some map is enabled

  // Which bindings take part (by group); unset: all. Changing it rebinds enabled maps.
  const std::optional<InputBinding>& bindingMask() const { return binding_mask_; }
  void SetBindingMask(std::optional<InputBinding> mask);
  // Which devices (by id) the actions read; unset: every device of the kinds allowed.
  const std::optional<std::vector<int>>& devices() const { return devices_; }
  void SetDevices(std::optional<std::vector<int>> device_ids);
  // The scheme's group as the mask and its device kinds as the only kinds read;
  // false (and an error) when the asset has no such scheme. Empty: no scheme.
  bool UseControlScheme(std::string_view name);
  const std::string& controlScheme() const { return scheme_; }
  // Whether `device` may drive these actions under the current scheme and devices.
  bool Reads(const InputDevice& device) const;

 private:
  friend class InputActionMap;
  InputActionAsset() = default;
  void Rebind();

  std::string name_;
  std::vector<std::unique_ptr<InputActionMap>> maps_;
  std::vector<InputControlScheme> schemes_;
  std::optional<InputBinding> binding_mask_;
  std::optional<std::vector<int>> devices_;
  std::vector<DeviceKind> scheme_kinds_;  // empty: every kind
  std::string scheme_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed (callbacks check it)
};

}  // namespace eng
