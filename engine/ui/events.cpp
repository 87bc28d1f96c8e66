/*
 * Queues pointer, scroll and key input, then turns it into handler calls on UI objects. Pointer
 * and scroll input goes through a hit test and up the parents to the nearest object with a fitting
 * handler, while keys and text go straight to the selected object. What a press took is remembered
 * per pointer from its down until its up or cancel, so later moves reach the same objects wherever
 * the pointer is. Selection is shared: a press changes it, and key input reads it.
 */
#include "engine/ui/events.h"

#include "engine/core/engine.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace eng {
namespace {

// The nearest component of interface I on `obj` or its parents (live, enabled, created).
template <class I>
I* Nearest(Object* obj, Object** where = nullptr) {
  // A null `obj` skips the loop, so the result of a hit test that found nothing can be passed in
  // directly.
  for (Object* o = obj; o; o = o->Parent()) {
    for (const auto& c : o->Components()) {
      if (c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
      if (auto* i = dynamic_cast<I*>(c.get())) {
        if (where) *where = o;
        return i;
      }
    }
  }
  return nullptr;
}

template <class I>
Object* NearestObject(Object* obj) {
  // Must start as null: Nearest writes it only when it finds a component.
  Object* where = nullptr;
  Nearest<I>(obj, &where);
  return where;
}

// Calls `fn` on every live, enabled component of interface I on `obj`.
template <class I, class F>
void Each(Object* obj, F&& fn) {
  if (!obj || obj->IsDestroyed()) return;
  // Collected before the first call, so a handler that adds or removes components does not disturb
  // the loop over Components(). The enabled check is therefore made once, ahead of all the calls.
  std::vector<I*> targets;
  for (const auto& c : obj->Components()) {
    if (c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
    if (auto* i = dynamic_cast<I*>(c.get())) targets.push_back(i);
  }
  for (I* i : targets) fn(*i);
}

}  // namespace

void EventSystem::Key(UiKey key, bool shift) {
  Input in{Kind::Key};
  in.key = key;
  in.shift = shift;
  Queue(std::move(in));
}

void EventSystem::TextInput(std::string utf8) {
  Input in{Kind::Text};
  in.text = std::move(utf8);
  Queue(std::move(in));
}

void EventSystem::TextComposition(std::string utf8) {
  Input in{Kind::Composition};
  in.text = std::move(utf8);
  Queue(std::move(in));
}

void EventSystem::ProcessQueued() {
  if (queue_.empty()) return;  // most frames: no pointer, key or scroll came
  // Handlers may queue more (a test helper, say): those wait for the next call.
  std::deque<Input> now;
  now.swap(queue_);
  for (const Input& in : now) {
    if (in.kind == Kind::Pointer) {
      HandlePointer(in);
    } else if (in.kind == Kind::Scroll) {
      HandleScroll(in);
    } else {
      // Key, text and composition share one path, which keeps typed text and keys in the order
      // they were queued.
      HandleKey(in);
    }
  }
}

Object* EventSystem::Raycast(Vec2 canvas_pos) const {
  Object* hit = nullptr;
  // Visits every graphic without stopping early, because the topmost one comes last: of two
  // overlapping graphics at the point, the second overwrites the first.
  ui_.ForEachGraphic([&](const UiSystem::GraphicVisit& v) {
    if (!v.graphic.raycast_target || !v.raycastable) return;
    if (!v.rect.Contains(canvas_pos)) return;
    if (v.clip && !v.clip->Contains(canvas_pos)) return;
    hit = v.graphic.Owner();  // later in draw order wins
  });
  return hit;
}

bool EventSystem::IsPointerDown(int pointer_id) const {
  auto it = pointers_.find(pointer_id);
  // Finding an entry is not enough: a move without a down also creates one, with `down` still
  // false.
  return it != pointers_.end() && it->second.down;
}

Object* EventSystem::PressedObject(int pointer_id) const {
  auto it = pointers_.find(pointer_id);
  return it != pointers_.end() && it->second.down ? it->second.press.Get() : nullptr;
}

bool EventSystem::PointerOverUi(int pointer_id) const {
  auto it = pointers_.find(pointer_id);
  return it != pointers_.end() && it->second.over_ui;
}

void EventSystem::SetSelected(Object* obj) {
  Object* old = selected_.Get();
  if (old == obj) return;
  // Cleared first, so Selected() gives nullptr while OnDeselect runs. The new object is stored
  // before its OnSelect, which can already see it there.
  selected_ = nullptr;
  Each<SelectHandler>(old, [](SelectHandler& h) { h.OnDeselect(); });
  selected_ = obj;
  Each<SelectHandler>(obj, [](SelectHandler& h) { h.OnSelect(); });
}

bool EventSystem::WantsTextInput() const {
  Object* sel = selected_.Get();
  if (!sel || !sel->ActiveInHierarchy()) return false;
  bool wants = false;
  Each<KeyInputHandler>(sel, [&](KeyInputHandler& h) { wants = wants || h.WantsTextInput(); });
  return wants;
}

void EventSystem::HandlePointer(const Input& in) {
  Pointer& p = pointers_[in.pointer_id];
  PointerEventData e;
  e.pointer_id = in.pointer_id;
  // A cancel is queued without a real position, so the pointer's last known one stands in and the
  // delta comes out as zero.
  const Vec2 pos = in.phase == PointerPhase::Cancel ? p.position : in.position;
  // Needs the previous position, so it is worked out before p.position is overwritten below.
  e.delta = p.down ? pos - p.position : Vec2{};
  e.position = pos;
  p.position = pos;

  switch (in.phase) {
    case PointerPhase::Down: {
      if (p.down) {
        // A second down without an up (a lost event): end the first press quietly.
        Each<PointerUpHandler>(p.press.Get(), [&](PointerUpHandler& h) { h.OnPointerUp(e); });
      }
      e.delta = {};
      p = Pointer{};
      p.down = true;
      p.position = p.press_position = pos;
      Object* hit = Raycast(pos);
      p.over_ui = hit != nullptr;
      e.hit = hit;
      e.press_position = pos;
      Object* press = NearestObject<PointerDownHandler>(hit);
      // A click handler without a down handler still takes the press.
      if (!press) press = NearestObject<PointerClickHandler>(hit);
      p.press = press;
      // Looked up apart from the press target: a button inside a draggable list records the button
      // as press and the list as drag, and the threshold decides between them later.
      p.drag = NearestObject<DragHandler>(hit);
      e.press = press;
      Object* selectable = NearestObject<SelectHandler>(hit);
      // Selection changes before OnPointerDown, so a down handler already finds the new selection
      // in place.
      SetSelected(selectable);
      Each<PointerDownHandler>(press, [&](PointerDownHandler& h) { h.OnPointerDown(e); });
      break;
    }
    case PointerPhase::Move: {
      if (!p.down) break;
      e.press_position = p.press_position;
      e.press = p.press.Get();
      e.drag = p.drag.Get();
      if (!p.dragging && p.drag) {
        // Measured in a straight line from the down position, not along the path. With the default
        // 5, a down at (100, 100) and a move to (103, 104) is exactly 5 away and starts the drag.
        if ((pos - p.press_position).Length() >= drag_threshold) {
          p.dragging = true;
          e.dragging = true;
          if (p.press && p.press.Get() != p.drag.Get()) {
            // The drag takes the pointer: the press ends without a click.
            Each<PointerUpHandler>(p.press.Get(), [&](PointerUpHandler& h) { h.OnPointerUp(e); });
            // With the press forgotten, the later up sends neither a second OnPointerUp nor a
            // click. When press and drag are the same object the press is kept, and a click can
            // still follow the drag.
            p.press = nullptr;
            e.press = nullptr;
          }
          Each<DragHandler>(p.drag.Get(), [&](DragHandler& h) { h.OnBeginDrag(e); });
        }
      }
      // Not an else: the move that starts the drag gets OnBeginDrag and then OnDrag. Its delta
      // covers only the last step; the whole way is position minus press_position.
      if (p.dragging) {
        e.dragging = true;
        Each<DragHandler>(p.drag.Get(), [&](DragHandler& h) { h.OnDrag(e); });
      }
      break;
    }
    case PointerPhase::Up:
    case PointerPhase::Cancel: {
      if (!p.down) break;
      e.press_position = p.press_position;
      e.press = p.press.Get();
      e.drag = p.drag.Get();
      e.dragging = p.dragging;
      Object* hit = in.phase == PointerPhase::Up ? Raycast(pos) : nullptr;
      e.hit = hit;
      Object* press = p.press.Get();
      Each<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.OnPointerUp(e); });
      if (press && in.phase == PointerPhase::Up) {
        Object* click = NearestObject<PointerClickHandler>(hit);
        if (click && click == press) {
          Each<PointerClickHandler>(click, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
        } else if (click && NearestObject<PointerClickHandler>(press) == click) {
          Each<PointerClickHandler>(click, [&](PointerClickHandler& h) { h.OnPointerClick(e); });
        }
      }
      if (p.dragging) Each<DragHandler>(p.drag.Get(), [&](DragHandler& h) { h.OnEndDrag(e); });
      // Erased last, since `p` refers into the map and handlers above may still ask whether the
      // pointer is down.
      pointers_.erase(in.pointer_id);
      break;
    }
  }
}

void EventSystem::HandleScroll(const Input& in) {
  PointerEventData e;
  e.position = in.position;
  e.delta = in.delta;
  e.hit = Raycast(in.position);
  Each<ScrollHandler>(NearestObject<ScrollHandler>(e.hit), [&](ScrollHandler& h) { h.OnScroll(e); });
}

void EventSystem::HandleKey(const Input& in) {
  Object* sel = selected_.Get();
  // Unlike pointer events, keys do not go up the parents: an inactive selection, or one without a
  // KeyInputHandler, drops them.
  if (!sel || !sel->ActiveInHierarchy()) return;
  Each<KeyInputHandler>(sel, [&](KeyInputHandler& h) {
    switch (in.kind) {
      case Kind::Key: h.OnKey(in.key, in.shift); break;
      case Kind::Text: h.OnTextInput(in.text); break;
      case Kind::Composition: h.OnTextComposition(in.text); break;
      case Kind::Pointer:
      case Kind::Scroll: break;
    }
  });
}

}  // namespace eng
