/*
 * Turns one window's SDL events into pointer, scroll, text and key calls on the engine's UI, in
 * two steps. Each event is passed on as it arrives, with positions converted to canvas units; once
 * polling ends, the UI works through what was queued. That second step also switches SDL text
 * input, so the flag that gates typed text and keys is the one left by the previous poll. With no
 * UI on the engine, both steps do nothing.
 */
#include "engine/render/internal/ui_window_input.h"

#include <SDL.h>

#include "engine/core/engine.h"
#include "engine/ui/ui_system.h"

namespace eng::detail {

UiWindowInput::UiWindowInput(Engine& engine, Window& window)
    : engine_(engine), window_(window), window_alive_(window.ContextAlive()) {
  // Both handlers are kept as members because the destructor has to hand the same ones back to
  // remove them.
  listener_ = Window::EventListener([this](const SDL_Event& e) { OnEvent(e); });
  polled_ = Action([this] { OnPolled(); });
  window_.AddEventListener(listener_);
  window_.AddPolledListener(polled_);
  // SDL starts with text input on; it is on only while a text field edits.
  SDL_StopTextInput();
}

UiWindowInput::~UiWindowInput() {
  // The flag is shared, so it can still be read when window_ already dangles; test it before using
  // that reference.
  if (!*window_alive_) return;  // the window went first, its listeners with it
  window_.RemoveEventListener(listener_);
  window_.RemovePolledListener(polled_);
}

void UiWindowInput::OnEvent(const SDL_Event& e) {
  UiSystem* ui = UiSystem::Find(engine_);
  if (!ui) return;
  EventSystem& ev = ui->Events();
  // Window coordinates to drawable pixels (they differ on high-density screens).
  int win_w = 0, win_h = 0;
  SDL_GetWindowSize(window_.Handle(), &win_w, &win_h);
  const float px_w = static_cast<float>(window_.Width_px()), px_h = static_cast<float>(window_.Height_px());
  // Set before any position is converted, so ScreenToCanvas works from the window's current pixel
  // size.
  ui->SetScreenSize_px(window_.Width_px(), window_.Height_px());
  auto from_window = [&](float x, float y) {
    // A window 800 units wide with 1600 pixels gives kx = 2, so x = 100 becomes 200. A zero window
    // size falls back to a factor of 1 instead of dividing by it.
    const float kx = win_w > 0 ? px_w / static_cast<float>(win_w) : 1, ky = win_h > 0 ? px_h / static_cast<float>(win_h) : 1;
    return ui->ScreenToCanvas(x * kx, y * ky);
  };
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under this id; they are dropped because the
      // finger events below already carry them.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouse_down_ = true;
      ev.PointerDown(0, from_window(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      // Motion counts only between a press and its release, so hovering sends nothing.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) break;
      ev.PointerMove(0, from_window(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      // A release whose press was not taken here is dropped, so pointer 0 gets no up without a
      // down.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      ev.PointerUp(0, from_window(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // made from the mouse, which is fed already
      // Finger positions are fractions of the window, so they scale straight to pixels: 0.5 across
      // 1600 pixels is 800.
      const Vec2 at = ui->ScreenToCanvas(e.tfinger.x * px_w, e.tfinger.y * px_h);
      const long long finger = static_cast<long long>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        auto taken = [&](int id) {
          for (const auto& [f, p] : fingers_)
            if (p == id) return true;
          return false;
        };
        // Takes the lowest free id, leaving 0 to the mouse: with 1 and 2 down, lifting 1 lets the
        // next finger reuse 1.
        int id = 1;
        while (taken(id)) ++id;
        fingers_[finger] = id;
        ev.PointerDown(id, at);
      } else {
        auto it = fingers_.find(finger);
        // A finger whose press was not recorded has no pointer id, so its moves and release are
        // ignored.
        if (it == fingers_.end()) break;
        if (e.type == SDL_FINGERMOTION) {
          ev.PointerMove(it->second, at);
        } else {
          ev.PointerUp(it->second, at);
          fingers_.erase(it);
        }
      }
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      // A flipped wheel reports negated amounts, so they are negated back: preciseY of 0.5 scrolls
      // 20 units, or -20 when flipped.
      const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      constexpr float kNotch = 40;  // canvas units a wheel notch scrolls
      ev.Scroll(from_window(static_cast<float>(x), static_cast<float>(y)),
                {e.wheel.preciseX * kNotch * flip, e.wheel.preciseY * kNotch * flip});
      break;
    }
    case SDL_TEXTINPUT:
      if (text_input_on_) ev.TextInput(e.text.text);
      break;
    case SDL_TEXTEDITING:
      if (text_input_on_) ev.TextComposition(e.edit.text);
      break;
    case SDL_KEYDOWN: {
      if (!text_input_on_) break;  // keys are the game's unless a text field edits
      const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE: ev.Key(UiKey::Backspace, shift); break;
        case SDLK_DELETE: ev.Key(UiKey::Delete, shift); break;
        case SDLK_LEFT: ev.Key(UiKey::Left, shift); break;
        case SDLK_RIGHT: ev.Key(UiKey::Right, shift); break;
        case SDLK_HOME: ev.Key(UiKey::Home, shift); break;
        case SDLK_END: ev.Key(UiKey::End, shift); break;
        case SDLK_ESCAPE: ev.Key(UiKey::Escape, shift); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: ev.Key(UiKey::Enter, shift); break;
        case SDLK_a:
          if (ctrl) ev.Key(UiKey::SelectAll, shift);
          break;
        default: break;
      }
      break;
    }
    default:
      break;
  }
}

void UiWindowInput::OnPolled() {
  UiSystem* ui = UiSystem::Find(engine_);
  if (!ui) return;
  ui->SetScreenSize_px(window_.Width_px(), window_.Height_px());
  // Handled before asking about text input, so a field selected or left in this poll takes effect
  // at once.
  ui->Events().ProcessQueued();
  const bool want = ui->Events().WantsTextInput();
  if (want != text_input_on_) {
    text_input_on_ = want;
    if (want) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
}

}  // namespace eng::detail
