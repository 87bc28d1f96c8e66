/*
 * Logs show and hide requests as unsupported, without opening a keyboard, and empties the three
 * listener lists on Clear.
 */
#include "game/shell/MiniGameKeyboard.h"

#include "engine/core/log.h"

void MiniGameKeyboard::ShowKeyboard(const KeyboardShowOptions& options) {
  (void)options;
  eng::Log::Info("ShowKeyboard not support");
}

void MiniGameKeyboard::HideKeyboard() { eng::Log::Info("HideKeyboard not support"); }

void MiniGameKeyboard::Clear() {
  input_.Clear();
  confirm_.Clear();
  complete_.Clear();
}
