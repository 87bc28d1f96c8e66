#pragma once
// InputFieldKeyboard: lets the text input field on its object use the
// mini-game runtime's on-screen keyboard (MiniGameKeyboard.h; no effect in
// this build, where the desktop keyboard types into the field directly).
//
// Selected or pressed: registers its three listeners (input, confirm,
// complete) with the runtime, each only when not registered already, and asks
// for the keyboard with the field's text. Deselected: removes the listeners
// and hides the keyboard. Destroyed: removes the listeners. The listeners
// copy the runtime's text into the field while it is selected; confirm also
// ends the field's editing. Main thread only.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/events.h"
#include "engine/ui/widgets.h"
#include "game/shell/MiniGameKeyboard.h"

class InputFieldKeyboard : public eng::Component, public eng::SelectHandler, public eng::PointerDownHandler {
 public:
  eng::Ref<eng::InputField> _inputField;  // found at the first frame
  bool _isSelected = false;
  KeyboardListener _confirmAction;
  KeyboardListener _completeAction;
  KeyboardListener _inputAction;

  void OnFirstFrame() override;
  void OnSelect() override { ShowKeyboard(); }
  void OnDeselect() override;
  void OnPointerDown(eng::PointerEventData& e) override;
  void OnDestroy() override { RemoveListeners(); }

 private:
  void ShowKeyboard();
  void RemoveListeners();
  void _onInput(const std::string& text);
  void _onConfirm(const std::string& text);
  void _onComplete(const std::string& text);
};
