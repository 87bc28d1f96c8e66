#pragma once
// Feeds a window's mouse and touch events to the engine's UI as pointers (the
// mouse is pointer 0 and acts as a finger; each touch finger gets its own id
// from 1 up), and keys and text to the selected text field. Listens on the
// window from construction to destruction; the queued events are handled
// right after each poll, in the frame's input phase.
#include <map>
#include <memory>

#include "engine/render/window.h"

namespace eng {
class Engine;
}

namespace eng::detail {

class UiWindowInput {
 public:
  UiWindowInput(Engine& engine, Window& window);
  ~UiWindowInput();
  UiWindowInput(const UiWindowInput&) = delete;
  UiWindowInput& operator=(const UiWindowInput&) = delete;

 private:
  void OnEvent(const SDL_Event& e);
  void OnPolled();

  Engine& engine_;
  Window& window_;
  std::shared_ptr<const bool> window_alive_;
  Window::EventListener listener_;
  Action polled_;
  std::map<long long, int> fingers_;  // SDL finger id -> pointer id
  bool mouse_down_ = false;
  bool text_input_on_ = false;
};

}  // namespace eng::detail
