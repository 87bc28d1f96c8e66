/*
 * Wires component handlers to input actions from text entries and keeps one action map running
 * while the component is enabled. Registration fills a process-wide table keyed by exact component
 * type and name. OnCreate loads the asset, then each OnEnable has Attach resolve the entries
 * against that table and hang one callback on an action's three events; attached_ records them so
 * that Detach can undo it in OnDisable. The recorded action pointers reach into asset_, so they
 * must be gone before OnDestroy drops it. A failed load leaves asset_ null, and enabling and
 * disabling then do nothing.
 */
#include "engine/input/player_input.h"

#include <cstring>
#include <typeindex>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/input/input.h"

namespace eng {
namespace {

struct HandlerEntry {
  std::type_index type;
  std::string name;
  ActionHandlerCall call;
  // Raw bytes of a pointer to member function, whose type differs for each T; only `call`, made
  // for the same T, can turn them back.
  unsigned char member[2 * sizeof(void*)];
};

std::vector<HandlerEntry>& Handlers() {
  static std::vector<HandlerEntry> handlers;
  return handlers;
}

// Matches the exact dynamic type: typeid(c) sees the most derived class, so a handler registered
// for a base class is not found on a derived component.
const HandlerEntry* FindHandler(const Component& c, std::string_view name) {
  for (const HandlerEntry& h : Handlers())
    if (h.type == std::type_index(typeid(c)) && h.name == name) return &h;
  return nullptr;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

namespace detail {
void AddActionHandler(const std::type_info& type, std::string_view name, ActionHandlerCall call, const void* member,
                      std::size_t member_size) {
  for (const HandlerEntry& h : Handlers()) {
    if (h.type == std::type_index(type) && h.name == name) return;  // registered already
  }
  HandlerEntry e{std::type_index(type), std::string(name), call, {}};
  // The bytes must be copied: `member` points at a parameter of RegisterActionHandler, gone once
  // that returns.
  std::memcpy(e.member, member, std::min(member_size, sizeof(e.member)));
  Handlers().push_back(std::move(e));
}
}  // namespace detail

void PlayerInput::DescribeFields(Fields<PlayerInput>& f) {
  f.Add("actions", &PlayerInput::actions)
      .Add("defaultMap", &PlayerInput::defaultMap)
      .Add("defaultScheme", &PlayerInput::defaultScheme)
      .Add("autoSwitchScheme", &PlayerInput::autoSwitchScheme)
      .Add("events", &PlayerInput::events)
      .Add("target", &PlayerInput::target);
}

void PlayerInput::OnCreate() {
  asset_ = InputActionAsset::LoadResource(GetEngine().GetResources(), actions);
  if (!asset_) return;  // logged by the loader
  if (!defaultScheme.empty()) asset_->UseControlScheme(defaultScheme);
  if (!CurrentMap()) Log::Error("input: \"{}\" has no action map \"{}\" ({})", actions, defaultMap, Owner()->Path());
}

InputActionMap* PlayerInput::CurrentMap() const { return asset_ ? asset_->FindMap(defaultMap) : nullptr; }

const std::string& PlayerInput::CurrentScheme() const {
  // Returned by reference, so the empty name must outlive the call.
  static const std::string none;
  return asset_ ? asset_->controlScheme() : none;
}

bool PlayerInput::SwitchScheme(std::string_view name) { return asset_ && asset_->UseControlScheme(name); }

void PlayerInput::Attach() {
  Object* where = target ? target.Get() : Owner();
  for (const std::string& entry : events) {
    std::string_view e = entry;
    auto arrow = e.find("->");
    // The dot is searched for from the arrow on, so one in the action's name does no harm. In
    // "Move -> InputMono.Move" the arrow is at 5 and the dot at 17: the type is the 10 characters
    // from 7, the handler starts at 18, and Trim drops the spaces.
    auto dot = arrow == std::string_view::npos ? std::string_view::npos : e.find('.', arrow);
    if (dot == std::string_view::npos) {
      Log::Error("input: event \"{}\" of {} is not \"ACTION -> TYPE.HANDLER\"", entry, Owner()->Path());
      continue;
    }
    std::string_view action_name = Trim(e.substr(0, arrow));
    std::string_view type = Trim(e.substr(arrow + 2, dot - arrow - 2));
    std::string_view handler = Trim(e.substr(dot + 1));
    InputAction* action = action_name.find('/') != std::string_view::npos
                              ? asset_->FindAction(action_name)
                              : (CurrentMap() ? CurrentMap()->FindAction(action_name) : nullptr);
    if (!action) {
      Log::Error("input: event \"{}\" of {}: no action \"{}\"", entry, Owner()->Path(), action_name);
      continue;
    }
    Component* c = nullptr;
    for (const auto& comp : where->Components())
      if (!comp->IsDestroyed() && comp->TypeName() == type) {
        c = comp.get();
        break;
      }
    if (!c) {
      Log::Error("input: event \"{}\" of {}: no {} on \"{}\"", entry, Owner()->Path(), type, where->Path());
      continue;
    }
    const HandlerEntry* h = FindHandler(*c, handler);
    if (!h) {
      Log::Error("input: event \"{}\" of {}: {} has no action handler \"{}\"", entry, Owner()->Path(), type, handler);
      continue;
    }
    // The Ref is asked at every call, so a component destroyed since attaching is skipped.
    Ref<Component> ref = c;
    ActionHandlerCall call = h->call;
    const void* member = h->member;
    ActionCallback cb([ref, call, member](const ActionContext& ctx) {
      if (Component* live = ref.Get()) call(*live, ctx, member);
    });
    action->started.Add(cb);
    action->performed.Add(cb);
    action->canceled.Add(cb);
    attached_.push_back({action, cb});
  }
}

void PlayerInput::Detach() {
  for (Attached& a : attached_) {
    a.action->started.Remove(a.callback);
    a.action->performed.Remove(a.callback);
    a.action->canceled.Remove(a.callback);
  }
  attached_.clear();
}

void PlayerInput::OnEnable() {
  if (!asset_) return;
  // Handlers go on before the map is enabled, so any callback that enabling sets off already finds
  // them.
  Attach();
  if (InputActionMap* m = CurrentMap()) m->Enable();
  if (autoSwitchScheme) {
    device_listener_ = Handler<const InputDevice&>([this](const InputDevice& d) { OnDeviceActuated(d); });
    InputSystem::Of(GetEngine()).actuated.Add(device_listener_);
  }
}

void PlayerInput::OnDisable() {
  if (!asset_) return;
  // Tests the listener rather than autoSwitchScheme, a public field that may have changed since
  // OnEnable. Find can give null, and then there is nothing to remove from.
  if (device_listener_) {
    if (InputSystem* s = InputSystem::Find(GetEngine())) s->actuated.Remove(device_listener_);
    device_listener_ = {};
  }
  Detach();
  if (InputActionMap* m = CurrentMap()) m->Disable();
}

void PlayerInput::OnDestroy() { asset_.reset(); }

void PlayerInput::OnDeviceActuated(const InputDevice& device) {
  if (!asset_ || asset_->controlScheme().empty() || asset_->Reads(device)) return;
  for (const InputControlScheme& s : asset_->controlSchemes()) {
    for (const auto& d : s.devices) {
      // Kinds are compared as path text, such as "<Gamepad>". If no scheme lists the device's
      // kind, the current one stays.
      if (d.path == "<" + std::string(DeviceKindName(device.Kind())) + ">") {
        Log::Info("input: {} switches to control scheme \"{}\"", Owner()->Path(), s.name);
        asset_->UseControlScheme(s.name);
        return;
      }
    }
  }
}

void RegisterInputTypes() { RegisterComponent<PlayerInput>("PlayerInput"); }

}  // namespace eng
