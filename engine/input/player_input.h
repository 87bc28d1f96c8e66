#pragma once
// PlayerInput: one player's actions in a scene file. It loads an actions
// asset, enables one map with a control scheme, and attaches named handlers
// of components to actions:
//
//   {"type": "PlayerInput", "fields": {
//      "actions": "Input/UserController", "defaultMap": "PlayerActionMap",
//      "defaultScheme": "KeyboardAndMouse", "autoSwitchScheme": true,
//      "events": ["Move -> InputMono.Move", "Action1 -> InputMono.Attack1"]}}
//
// An event entry is "ACTION -> TYPE.HANDLER": the action (of the default map,
// or "Map/Action"), and a handler registered for a component type with
// RegisterActionHandler, called on the first component of that type on this
// object (or on `target` when set) for every started, performed and canceled
// callback of the action. A bad entry is one error naming it; the others work.
//
// With autoSwitchScheme, actuating a device the current scheme does not read
// (a gamepad while on "KeyboardAndMouse") switches to the first scheme that
// lists that device's kind, as players expect of a game that takes either.
//
// Created: the asset is loaded and the handlers attached. Enabled: the map
// is enabled (at once, so the first input phase reads it). Disabled: handlers
// detached first, then the map disabled (no canceled callback reaches them).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/input/actions.h"

namespace eng {

using ActionHandlerCall = void (*)(Component& target, const ActionContext& context, const void* member);

namespace detail {
void AddActionHandler(const std::type_info& type, std::string_view name, ActionHandlerCall call, const void* member,
                      std::size_t member_size);
}

// Makes `member` callable from PlayerInput event entries as "TypeName.name".
template <class T>
void RegisterActionHandler(std::string_view name, void (T::*member)(const ActionContext&));

class PlayerInput : public Component {
 public:
  std::string actions;                // resource path of the actions asset
  std::string defaultMap;             // the map enabled
  std::string defaultScheme;          // empty: every device, every binding
  bool autoSwitchScheme = true;
  std::vector<std::string> events;    // "ACTION -> TYPE.HANDLER"
  Ref<Object> target;                 // where the handlers' components are; empty: this object

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  InputActionAsset* Asset() const { return asset_.get(); }
  InputActionMap* CurrentMap() const;
  // The scheme in use ("" for none).
  const std::string& CurrentScheme() const;
  bool SwitchScheme(std::string_view name);

  static void DescribeFields(Fields<PlayerInput>& f);

 private:
  struct Attached {
    InputAction* action;
    ActionCallback callback;
  };
  void Attach();
  void Detach();
  void OnDeviceActuated(const InputDevice& device);

  std::unique_ptr<InputActionAsset> asset_;
  std::vector<Attached> attached_;
  Handler<const InputDevice&> device_listener_;
};

// --- details -------------------------------------------------------------------
template <class T>
void RegisterActionHandler(std::string_view name, void (T::*member)(const ActionContext&)) {
  using M = void (T::*)(const ActionContext&);
  detail::AddActionHandler(
      typeid(T), name,
      [](Component& c, const ActionContext& ctx, const void* m) {
        if (T* t = dynamic_cast<T*>(&c)) (t->*(*static_cast<const M*>(m)))(ctx);
      },
      &member, sizeof(member));
}

}  // namespace eng
