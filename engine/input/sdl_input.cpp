// SDL events into the input queue: keys, mouse, wheel, fingers and game
// controllers (SDL's mapping database, hot-plug).
#include <SDL.h>

#include <map>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/internal/controls.h"
#include "engine/input/internal/input_queue.h"

namespace eng {
namespace detail {

// What is kept between SDL events: the open controllers by SDL instance id, with the device id
// each was given, and which finger holds each of ten touch slots. It has no destructor of its own,
// so CloseSdlPads must close the controllers before it is deleted.
struct SdlPads {
  struct Pad {
    SDL_GameController* controller = nullptr;
    int device_id = -1;
  };
  std::map<SDL_JoystickID, Pad> pads;
  SDL_FingerID fingers[10] = {};
  bool finger_used[10] = {};
};

void SdlPadsDeleter::operator()(SdlPads* p) const { delete p; }

}  // namespace detail

namespace {

struct KeyName {
  SDL_Scancode code;
  const char* name;
};
// Keys whose names cannot be computed from their scancode; KeyRef handles letters, digits and F1
// to F12 itself. Return and keypad enter share the one control "enter".
constexpr KeyName kKeys[] = {
    {SDL_SCANCODE_SPACE, "space"},         {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_KP_ENTER, "enter"},      {SDL_SCANCODE_ESCAPE, "escape"},
    {SDL_SCANCODE_TAB, "tab"},             {SDL_SCANCODE_BACKSPACE, "backspace"},
    {SDL_SCANCODE_DELETE, "delete"},       {SDL_SCANCODE_INSERT, "insert"},
    {SDL_SCANCODE_HOME, "home"},           {SDL_SCANCODE_END, "end"},
    {SDL_SCANCODE_PAGEUP, "pageUp"},       {SDL_SCANCODE_PAGEDOWN, "pageDown"},
    {SDL_SCANCODE_UP, "upArrow"},          {SDL_SCANCODE_DOWN, "downArrow"},
    {SDL_SCANCODE_LEFT, "leftArrow"},      {SDL_SCANCODE_RIGHT, "rightArrow"},
    {SDL_SCANCODE_COMMA, "comma"},         {SDL_SCANCODE_PERIOD, "period"},
    {SDL_SCANCODE_SLASH, "slash"},         {SDL_SCANCODE_SEMICOLON, "semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "quote"},    {SDL_SCANCODE_MINUS, "minus"},
    {SDL_SCANCODE_EQUALS, "equals"},       {SDL_SCANCODE_LEFTBRACKET, "leftBracket"},
    {SDL_SCANCODE_RIGHTBRACKET, "rightBracket"}, {SDL_SCANCODE_BACKSLASH, "backslash"},
    {SDL_SCANCODE_GRAVE, "backquote"},     {SDL_SCANCODE_LSHIFT, "leftShift"},
    {SDL_SCANCODE_RSHIFT, "rightShift"},   {SDL_SCANCODE_LCTRL, "leftCtrl"},
    {SDL_SCANCODE_RCTRL, "rightCtrl"},     {SDL_SCANCODE_LALT, "leftAlt"},
    {SDL_SCANCODE_RALT, "rightAlt"},
};

// The keyboard control of a scancode; false for keys we do not name.
bool KeyRef(SDL_Scancode code, detail::ControlRef& out) {
  std::string name;
  // SDL numbers A to Z in a row, so the offset from A gives the letter: SDL_SCANCODE_D is 3
  // further on, hence "d". Scancodes stand for physical places, so the control does not follow the
  // user's keyboard layout.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    name = std::string(1, static_cast<char>('a' + (code - SDL_SCANCODE_A)));
  } else if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    name = std::string(1, static_cast<char>('1' + (code - SDL_SCANCODE_1)));
  } else if (code == SDL_SCANCODE_0) {
    name = "0";
  } else if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    name = "f" + std::to_string(1 + (code - SDL_SCANCODE_F1));
  } else {
    for (const KeyName& k : kKeys)
      if (k.code == code) name = k.name;
  }
  if (name.empty()) return false;
  // A name missing from the keyboard layout gives a negative index, which must be caught before
  // the cast to unsigned.
  int i = detail::LayoutOf(DeviceKind::Keyboard).IndexOf(name);
  if (i < 0) return false;
  out = {DeviceKind::Keyboard, static_cast<std::uint16_t>(i), detail::Derive::None};
  return true;
}

detail::ControlRef PathRef(DeviceKind kind, std::string_view control, detail::Derive derive = detail::Derive::None) {
  return {kind, static_cast<std::uint16_t>(detail::LayoutOf(kind).IndexOf(control)), derive};
}

// Face buttons are named by place: SDL's A is the bottom one, so it becomes "buttonSouth". Null
// means the button has no control here, and the caller drops the event.
const char* PadButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return "buttonSouth";
    case SDL_CONTROLLER_BUTTON_B: return "buttonEast";
    case SDL_CONTROLLER_BUTTON_X: return "buttonWest";
    case SDL_CONTROLLER_BUTTON_Y: return "buttonNorth";
    case SDL_CONTROLLER_BUTTON_BACK: return "select";
    case SDL_CONTROLLER_BUTTON_START: return "start";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "leftStickPress";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "rightStickPress";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "leftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "rightShoulder";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "dpad/up";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "dpad/down";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "dpad/left";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "dpad/right";
    default: return nullptr;
  }
}

// Sint16 runs from -32768 to 32767, so each side has its own divisor: the ends reach exactly -1
// and 1, and 0 stays 0.
float AxisValue(Sint16 v) { return v < 0 ? v / 32768.0f : v / 32767.0f; }

void WindowSize(Uint32 window_id, float& w, float& h) {
  // The fallback of 1 by 1 leaves SDL's normalised finger coordinates as they are when the window
  // is unknown or has no size. Otherwise a finger at x 0.5 in a window 800 wide lands at 400.
  w = h = 1;
  if (SDL_Window* win = SDL_GetWindowFromID(window_id)) {
    int iw = 0, ih = 0;
    SDL_GetWindowSize(win, &iw, &ih);
    if (iw > 0 && ih > 0) w = static_cast<float>(iw), h = static_cast<float>(ih);
  }
}

}  // namespace

bool InputSystem::StartSdlGamepads() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Log::Error("input: cannot start SDL game controllers: {}", SDL_GetError());
    return false;
  }
  return true;
}

// Here, where SdlPads is complete.
InputSystem::~InputSystem() {
  // A map that outlives the system must not keep a pointer to it, so each one is cut loose here;
  // entries of maps_ may be null.
  for (InputActionMap* m : maps_) {
    if (!m) continue;
    m->system_ = nullptr;
    m->enabled_ = false;
  }
  CloseSdlPads();
}

void InputSystem::CloseSdlPads() {
  if (!pads_) return;
  for (auto& [id, pad] : pads_->pads)
    if (pad.controller) SDL_GameControllerClose(pad.controller);
  // This also forgets which fingers are down; the next event starts with a fresh SdlPads.
  pads_.reset();
}

// Turns one SDL event into writes handed to QueueRaw. Keyboard, mouse and touch go to the oldest
// device of their kind (device -1), controllers to the id kept in pads_. Events with no matching
// control, slot or open controller are dropped.
void InputSystem::HandleSdlEvent(const SDL_Event& e) {
  if (!pads_) pads_.reset(new detail::SdlPads());
  detail::QueuedInput q;
  q.op = detail::QueuedInput::Set;
  // Reuses q, so it sets every field that differs between writes; `path` stays empty, which means
  // no error is reported for them.
  auto push = [&](detail::ControlRef ref, Vec2 value, bool add = false, int device = -1) {
    q.ref = ref;
    q.value = value;
    q.op = add ? detail::QueuedInput::Add : detail::QueuedInput::Set;
    q.device_id = device;
    QueueRaw(q);
  };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      detail::ControlRef ref;
      // SDL repeats KEYDOWN while a key is held; only the first is passed on, since the control
      // stores a held state.
      if (e.key.repeat == 0 && KeyRef(e.key.keysym.scancode, ref)) push(ref, {e.type == SDL_KEYDOWN ? 1.0f : 0.0f, 0});
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the finger events carry it
      push(PathRef(DeviceKind::Mouse, "position"), {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      // Added rather than set: several motions can arrive before one input phase, and moves of 3
      // and 4 must read as 7, while the position just takes the latest.
      push(PathRef(DeviceKind::Mouse, "delta"), {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)},
           /*add=*/true);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      const char* name = e.button.button == SDL_BUTTON_LEFT     ? "leftButton"
                         : e.button.button == SDL_BUTTON_RIGHT  ? "rightButton"
                         : e.button.button == SDL_BUTTON_MIDDLE ? "middleButton"
                         : e.button.button == SDL_BUTTON_X1     ? "backButton"
                         : e.button.button == SDL_BUTTON_X2     ? "forwardButton"
                                                                : nullptr;
      if (name) push(PathRef(DeviceKind::Mouse, name), {e.type == SDL_MOUSEBUTTONDOWN ? 1.0f : 0.0f, 0});
      break;
    }
    case SDL_MOUSEWHEEL:
      push(PathRef(DeviceKind::Mouse, "scroll"), {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)}, true);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // made from the mouse, which is fed already
      auto& p = *pads_;
      int slot = -1;
      // A finger keeps its slot from down to up, so its touch controls stay its own. Only a down
      // may claim a free slot, the lowest one: with 0 and 2 taken, a new finger becomes touch1.
      for (int i = 0; i < 10; ++i)
        if (p.finger_used[i] && p.fingers[i] == e.tfinger.fingerId) slot = i;
      if (slot < 0 && e.type == SDL_FINGERDOWN) {
        for (int i = 0; i < 10 && slot < 0; ++i)
          if (!p.finger_used[i]) slot = i;
        if (slot >= 0) p.finger_used[slot] = true, p.fingers[slot] = e.tfinger.fingerId;
      }
      if (slot < 0) break;  // an eleventh finger, or a lift we never saw go down
      float w, h;
      WindowSize(e.tfinger.windowID, w, h);
      std::string t = "touch" + std::to_string(slot);
      push(PathRef(DeviceKind::Touchscreen, t + "/position"), {e.tfinger.x * w, e.tfinger.y * h});
      if (e.type == SDL_FINGERMOTION) push(PathRef(DeviceKind::Touchscreen, t + "/delta"), {e.tfinger.dx * w, e.tfinger.dy * h}, true);
      if (e.type != SDL_FINGERMOTION) push(PathRef(DeviceKind::Touchscreen, t + "/press"), {e.type == SDL_FINGERDOWN ? 1.0f : 0.0f, 0});
      // Freed after the lift's own writes; the next finger down may take this slot.
      if (e.type == SDL_FINGERUP) p.finger_used[slot] = false;
      break;
    }
    case SDL_CONTROLLERDEVICEADDED: {
      // In an added event `which` is a device index, in the other controller events an instance
      // id. The map is keyed by the latter, so it is asked from the opened controller.
      SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
      if (!gc) {
        Log::Error("input: cannot open game controller {}: {}", e.cdevice.which, SDL_GetError());
        break;
      }
      SDL_JoystickID jid = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
      if (pads_->pads.count(jid)) {
        // SDL counts opens of the same controller, so this close only undoes the one above and the
        // stored one stays open.
        SDL_GameControllerClose(gc);  // announced twice (present at start and hot-plugged)
        break;
      }
      const char* name = SDL_GameControllerName(gc);
      // The id is known at once, so events that follow can already be queued for this device.
      int id = QueueAddGamepad(name ? name : "Gamepad");
      pads_->pads[jid] = {gc, id};
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = pads_->pads.find(e.cdevice.which);
      if (it == pads_->pads.end()) break;
      QueueRemoveDevice(it->second.device_id);
      SDL_GameControllerClose(it->second.controller);
      pads_->pads.erase(it);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      auto it = pads_->pads.find(e.caxis.which);
      if (it == pads_->pads.end()) break;
      float v = AxisValue(e.caxis.value);
      using detail::Derive;
      switch (e.caxis.axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: push(PathRef(DeviceKind::Gamepad, "leftStick", Derive::X), {v, 0}, false, it->second.device_id); break;
        // SDL's stick Y grows downwards, so it is negated to make up positive. A single axis
        // travels in x, whichever axis Derive names.
        case SDL_CONTROLLER_AXIS_LEFTY: push(PathRef(DeviceKind::Gamepad, "leftStick", Derive::Y), {-v, 0}, false, it->second.device_id); break;
        case SDL_CONTROLLER_AXIS_RIGHTX: push(PathRef(DeviceKind::Gamepad, "rightStick", Derive::X), {v, 0}, false, it->second.device_id); break;
        case SDL_CONTROLLER_AXIS_RIGHTY: push(PathRef(DeviceKind::Gamepad, "rightStick", Derive::Y), {-v, 0}, false, it->second.device_id); break;
        // A trigger rests at 0 and runs up to 32767, so negative readings are cut to 0.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: push(PathRef(DeviceKind::Gamepad, "leftTrigger"), {std::max(0.0f, v), 0}, false, it->second.device_id); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: push(PathRef(DeviceKind::Gamepad, "rightTrigger"), {std::max(0.0f, v), 0}, false, it->second.device_id); break;
        default: break;
      }
      break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      auto it = pads_->pads.find(e.cbutton.which);
      const char* name = PadButton(e.cbutton.button);
      if (it == pads_->pads.end() || !name) break;
      push(PathRef(DeviceKind::Gamepad, name), {e.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f, 0}, false,
           it->second.device_id);
      break;
    }
    default:
      break;
  }
}

}  // namespace eng
