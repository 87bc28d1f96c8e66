#pragma once
// The mini-game runtime's on-screen keyboard, as InputFieldKeyboard sees it.
//
// This build has no mini-game runtime: showing and hiding only write their
// line ("<request> not support") to the log. The listener lists are kept all
// the same, so the adapter's registrations can be checked, and a future
// runtime (or a test) can raise input, confirm and complete through
// RaiseInput, RaiseConfirm and RaiseComplete; each listener receives the
// field's current text. Main thread only.
#include <cstddef>
#include <string>

#include "engine/core/handler.h"

// A keyboard listener: receives the keyboard's current text.
using KeyboardListener = eng::Handler<const std::string&>;

struct KeyboardShowOptions {
  std::string defaultValue;  // the text the keyboard starts with
  int maxLength = -1;        // -1: no limit
  bool multiple = false;     // multi-line
  bool confirmHold = false;  // keep the keyboard open on confirm
  std::string confirmType = "done";
};

class MiniGameKeyboard {
 public:
  MiniGameKeyboard() = delete;

  static void ShowKeyboard(const KeyboardShowOptions& options);
  static void HideKeyboard();

  static void OnKeyboardInput(KeyboardListener listener) { input_.Add(std::move(listener)); }
  static void OffKeyboardInput(const KeyboardListener& listener) { input_.Remove(listener); }
  static void OnKeyboardConfirm(KeyboardListener listener) { confirm_.Add(std::move(listener)); }
  static void OffKeyboardConfirm(const KeyboardListener& listener) { confirm_.Remove(listener); }
  static void OnKeyboardComplete(KeyboardListener listener) { complete_.Add(std::move(listener)); }
  static void OffKeyboardComplete(const KeyboardListener& listener) { complete_.Remove(listener); }

  // What a runtime would do: run the listeners with `text`.
  static void RaiseInput(const std::string& text) { input_.Invoke(text); }
  static void RaiseConfirm(const std::string& text) { confirm_.Invoke(text); }
  static void RaiseComplete(const std::string& text) { complete_.Invoke(text); }

  // Listeners registered now, over the three lists (tests).
  static std::size_t ListenerCount() { return input_.Count() + confirm_.Count() + complete_.Count(); }
  static void Clear();  // tests

 private:
  static inline eng::Event<const std::string&> input_;
  static inline eng::Event<const std::string&> confirm_;
  static inline eng::Event<const std::string&> complete_;
};
