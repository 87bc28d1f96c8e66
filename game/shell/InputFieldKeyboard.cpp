/*
 * Connects a text input field to the on-screen keyboard. Selecting or pressing the field registers
 * three listeners and requests the keyboard, and text that comes back is written to the field
 * while it is selected. Deselecting undoes this, and confirming leads there by clearing the
 * selection.
 */
#include "game/shell/InputFieldKeyboard.h"

#include "engine/ui/ui_system.h"

void InputFieldKeyboard::OnFirstFrame() { _inputField = GetComponent<eng::InputField>(); }

void InputFieldKeyboard::OnPointerDown(eng::PointerEventData& e) {
  (void)e;
  ShowKeyboard();
}

void InputFieldKeyboard::ShowKeyboard() {
  // Set before the keyboard is requested, since the listeners ignore text while it is false.
  _isSelected = true;
  // A stored handler marks its listener as registered, so a press on a field already selected does
  // not add it twice.
  if (!_confirmAction) {
    _confirmAction = KeyboardListener::Bind(this, &InputFieldKeyboard::_onConfirm);
    MiniGameKeyboard::OnKeyboardConfirm(_confirmAction);
  }
  if (!_completeAction) {
    _completeAction = KeyboardListener::Bind(this, &InputFieldKeyboard::_onComplete);
    MiniGameKeyboard::OnKeyboardComplete(_completeAction);
  }
  if (!_inputAction) {
    _inputAction = KeyboardListener::Bind(this, &InputFieldKeyboard::_onInput);
    MiniGameKeyboard::OnKeyboardInput(_inputAction);
  }
  KeyboardShowOptions options;
  options.defaultValue = _inputField ? _inputField->Text() : std::string();
  options.maxLength = -1;
  options.multiple = false;
  options.confirmHold = false;
  options.confirmType = "done";
  MiniGameKeyboard::ShowKeyboard(options);
}

void InputFieldKeyboard::OnDeselect() {
  _isSelected = false;
  RemoveListeners();
  MiniGameKeyboard::HideKeyboard();
}

void InputFieldKeyboard::RemoveListeners() {
  if (_confirmAction) {
    MiniGameKeyboard::OffKeyboardConfirm(_confirmAction);
    // Emptied only after the removal, which needs the handler; the next ShowKeyboard then
    // registers again.
    _confirmAction = {};
  }
  if (_completeAction) {
    MiniGameKeyboard::OffKeyboardComplete(_completeAction);
    _completeAction = {};
  }
  if (_inputAction) {
    MiniGameKeyboard::OffKeyboardInput(_inputAction);
    _inputAction = {};
  }
}

void InputFieldKeyboard::_onInput(const std::string& text) {
  if (_isSelected && _inputField) _inputField->SetText(text);
}

void InputFieldKeyboard::_onComplete(const std::string& text) {
  if (_isSelected && _inputField) _inputField->SetText(text);
}

void InputFieldKeyboard::_onConfirm(const std::string& text) {
  if (!_isSelected || !_inputField) return;
  // The text is written before deselecting, because OnDeselect clears _isSelected and removes the
  // listeners.
  _inputField->SetText(text);
  // Ending the edit deselects the field, as Enter on the desktop keyboard does.
  if (auto* ui = eng::UiSystem::Find(GetEngine()); ui && ui->Events().Selected() == Owner()) {
    ui->Events().SetSelected(nullptr);
  }
}
