#pragma once
// Pointer, selection and key events for the UI.
//
// A pointer is the mouse or one touch finger (the window feeds both; tests and
// the scenario runner inject them). Events are queued and handled in the
// frame's input phase, in order:
//
//   auto& events = eng::UiSystem::Of(engine).Events();
//   events.PointerDown(0, {667, 375});      // canvas coordinates (canvas.h)
//   events.PointerUp(0, {667, 375});        // a click, if down and up hit the same object
//   engine.RunFrame(1 / 60.f);              // handled here
//
// Hit testing walks the graphics (widgets.h) with raycast_target set in
// reverse draw order: the first whose rectangle holds the point, inside every
// Mask above it and under no CanvasGroup that blocks raycasts, is hit. From
// the hit object the event goes up the parents to the first object with a
// component handling it:
//  - down: PointerDownHandler; that object is the press target. The nearest
//    SelectHandler up the parents becomes selected (the previous one is
//    deselected); a press on nothing selectable deselects.
//  - move: once the pointer has moved drag_threshold from where it went down,
//    the nearest DragHandler of the press gets OnBeginDrag, then OnDrag for
//    every move (position and delta since the previous event), OnEndDrag at up.
//    A drag taken by an object other than the press target cancels the press
//    (it gets OnPointerUp, and no click follows).
//  - up: PointerUpHandler of the press target; then OnPointerClick on the
//    nearest PointerClickHandler of the object now hit, if that is the press
//    target's (down and up on the same object).
//  - scroll: the nearest ScrollHandler of the object under the point.
// Keys and text go to the selected object when it is a KeyInputHandler.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Engine;
class UiSystem;

// What a pointer event handler receives. Positions in canvas units.
struct PointerEventData {
  int pointer_id = 0;       // 0 the mouse (or first finger), others per finger
  Vec2 position;            // now
  Vec2 delta;               // since this pointer's previous event
  Vec2 press_position;      // where it went down
  Object* hit = nullptr;    // the graphic's object under the pointer now (nullptr: none)
  Object* press = nullptr;  // the object that took the down (nullptr: none)
  Object* drag = nullptr;   // the object dragging (nullptr: none)
  bool dragging = false;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) { (void)e; }
  virtual void OnDrag(PointerEventData& e) = 0;
  virtual void OnEndDrag(PointerEventData& e) { (void)e; }
};
// A mouse wheel over the object: e.delta is the wheel's turn in canvas units
// (y positive: turned away from the user, "up").
class ScrollHandler {
 public:
  virtual ~ScrollHandler() = default;
  virtual void OnScroll(PointerEventData& e) = 0;
};
class SelectHandler {
 public:
  virtual ~SelectHandler() = default;
  virtual void OnSelect() {}
  virtual void OnDeselect() {}
};

enum class UiKey : std::int32_t { Backspace, Delete, Left, Right, Home, End, Enter, Escape, SelectAll };

class KeyInputHandler {
 public:
  virtual ~KeyInputHandler() = default;
  virtual void OnKey(UiKey key, bool shift) = 0;
  // Committed text (UTF-8), from typing or an input method.
  virtual void OnTextInput(const std::string& utf8) = 0;
  // An input method's text being composed (not yet committed); empty ends it.
  virtual void OnTextComposition(const std::string& utf8) { (void)utf8; }
  // While true, the window asks the platform for text input (an IME, a soft keyboard).
  virtual bool WantsTextInput() const { return true; }
};

enum class PointerPhase : std::int32_t { Down, Move, Up, Cancel };

class EventSystem {
 public:
  explicit EventSystem(UiSystem& ui) : ui_(ui) {}

  // --- injection (queued; handled in the input phase) ------------------------
  void PointerDown(int pointer_id, Vec2 canvas_pos) { Queue({Kind::Pointer, PointerPhase::Down, pointer_id, canvas_pos}); }
  void PointerMove(int pointer_id, Vec2 canvas_pos) { Queue({Kind::Pointer, PointerPhase::Move, pointer_id, canvas_pos}); }
  void PointerUp(int pointer_id, Vec2 canvas_pos) { Queue({Kind::Pointer, PointerPhase::Up, pointer_id, canvas_pos}); }
  // Ends the pointer without a click (a finger the system took away).
  void PointerCancel(int pointer_id) { Queue({Kind::Pointer, PointerPhase::Cancel, pointer_id, {}}); }
  // A mouse wheel turned by `delta` canvas units with the pointer at `canvas_pos`.
  void Scroll(Vec2 canvas_pos, Vec2 delta) {
    Input in{Kind::Scroll, PointerPhase::Move, 0, canvas_pos};
    in.delta = delta;
    Queue(std::move(in));
  }
  void Key(UiKey key, bool shift = false);
  void TextInput(std::string utf8);
  void TextComposition(std::string utf8);
  // A down and an up at the same place.
  void Tap(int pointer_id, Vec2 canvas_pos) {
    PointerDown(pointer_id, canvas_pos);
    PointerUp(pointer_id, canvas_pos);
  }

  // Handles everything queued, now (the input phase calls it; so does the
  // window's event glue right after feeding a frame's events).
  void ProcessQueued();

  // --- queries ---------------------------------------------------------------
  // The topmost graphic's object at `canvas_pos` (nullptr when none).
  Object* Raycast(Vec2 canvas_pos) const;
  // Whether a pointer is down now, and over what (nullptr when not down).
  bool IsPointerDown(int pointer_id) const;
  Object* PressedObject(int pointer_id) const;
  // Whether the pointer's last down hit any UI graphic (other input leaves those pointers alone).
  bool PointerOverUi(int pointer_id) const;

  Object* Selected() const { return selected_.Get(); }
  // Selects `obj` (nullptr deselects); OnDeselect / OnSelect as due.
  void SetSelected(Object* obj);
  // Whether the selected object wants text input now.
  bool WantsTextInput() const;

  // How far (canvas units) a pointer moves before a drag begins; 0 starts at the first move.
  float drag_threshold = 5.0f;

 private:
  enum class Kind { Pointer, Scroll, Key, Text, Composition };
  struct Input {
    Kind kind;
    PointerPhase phase = PointerPhase::Down;
    int pointer_id = 0;
    Vec2 position;
    Vec2 delta;  // Scroll
    UiKey key = UiKey::Enter;
    bool shift = false;
    std::string text;
  };
  struct Pointer {
    bool down = false;
    bool over_ui = false;
    Vec2 position, press_position;
    Ref<Object> press, drag;
    bool dragging = false;
  };
  void Queue(Input in) { queue_.push_back(std::move(in)); }
  void HandlePointer(const Input& in);
  void HandleScroll(const Input& in);
  void HandleKey(const Input& in);

  UiSystem& ui_;
  std::deque<Input> queue_;
  std::map<int, Pointer> pointers_;
  Ref<Object> selected_;
};

}  // namespace eng
