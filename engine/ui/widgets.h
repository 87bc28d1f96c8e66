#pragma once
// The UI's widgets: components on objects with a RectTransform under a Canvas
// (canvas.h). Placed in scene and prefab files like any component:
//
//   {"type": "UiImage", "fields": {"colour": [1, 1, 1], "alpha": 0.8, "sprite": "UI/Sprites/Panel"}}
//   {"type": "Label", "fields": {"text": "体力不足", "font_size": 36, "alignment": "MiddleCenter"}}
//   {"type": "Button", "fields": {"click_targets": [{"ref": "menu"}], "click_operations": ["OnStart"]}}
//   {"type": "Slider", "fields": {"value": 0.5, "fill_rect": {"ref": "fill", "component": "RectTransform"}}}
//
// Main thread only. Code reads and writes the public fields directly; a label's
// layout is worked out again only when its text, size, rectangle or look changes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/handler.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/events.h"

namespace eng {

class UiSystem;

namespace detail {
struct TextLayout;
}

// What draws in the UI: a colour (RGB 0..1) and alpha, and whether it is hit by pointers.
class Graphic : public Component {
 public:
  Vec3 colour{1, 1, 1};        // field "colour"
  float alpha = 1.0f;          // field "alpha"
  bool raycast_target = true;  // field "raycast_target": pointer events hit it
  // Multiplied into the colour and alpha when drawn; a Button's looks set it (not a field).
  Vec3 tint{1, 1, 1};
  float tint_alpha = 1.0f;

  // The RectTransform on the same object (nullptr when there is none: then it draws nothing).
  RectTransform* Rect() const { return GetComponent<RectTransform>(); }
  static void DescribeFields(Fields<Graphic>& f);
};

// A rectangle of colour, or a picture tinted by the colour.
class UiImage : public Graphic {
 public:
  // Field "sprite": resource path of a PNG ("UI/Sprites/Panel" is
  // <assets>/resources/UI/Sprites/Panel.png), stretched over the rectangle.
  // Empty: plain colour. One that cannot be read is one error; the colour is drawn.
  std::string sprite;
  // Field "fill_01": how much of the width is drawn, from the left (the
  // picture is cut, not squeezed). Code sets it for bars.
  float fill_01 = 1.0f;

  static void DescribeFields(Fields<UiImage>& f);
};

enum class TextAnchor : std::int32_t {
  UpperLeft = 0, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// A text label: UTF-8, "\n" breaks the line, long lines wrap at the
// rectangle's width (between words, or anywhere in Chinese text). Text that is
// not valid UTF-8 is drawn up to the bad byte, with one warning. Glyphs the
// font lacks are drawn as a box and logged once each.
class Label : public Graphic {
 public:
  Label();  // not a raycast target by default

  const std::string& Text() const { return text; }
  void SetText(std::string value) { text = std::move(value); }

  std::string text;                                 // field "text"
  float font_size = 28;                             // field "font_size", canvas units (line height ~1.2x)
  TextAnchor alignment = TextAnchor::UpperLeft;     // field "alignment"
  bool wrap = true;                                 // field "wrap"
  float line_spacing = 1.0f;                        // field "line_spacing", times the font's line height

  // Layout results (laid out now if anything changed): the text's size in
  // canvas units and its line count.
  Vec2 PreferredSize();
  int LineCount();
  // Where each drawn glyph's quad lies now, in canvas units, in text order
  // (spaces and line breaks have none; a missing glyph has its box's).
  std::vector<UiRect> GlyphRects();
  // The cell of each code point of the (valid) text and one past its end, in
  // canvas units: from the pen position, its advance wide, a line high.
  // Carets go at a cell's left edge.
  std::vector<UiRect> CharacterCells();
  // How many times this label was laid out (tests, benchmarks).
  std::uint64_t LayoutCount() const { return layout_count_; }

  ~Label() override;
  static void DescribeFields(Fields<Label>& f);

 private:
  friend class UiSystem;
  friend struct detail::TextLayout;
  // Lays out again when an input changed (in a rectangle of that size); returns the current layout.
  const detail::TextLayout& Layout(const UiRect& rect);
  const detail::TextLayout& Layout(const UiRect& rect, UiSystem& ui);  // the engine's UiSystem
  std::unique_ptr<detail::TextLayout> layout_;
  std::uint64_t layout_count_ = 0;
};

// Click handlers of a button, in two lists kept apart:
//  - persistent calls, wired in the data file: a named operation (message.h)
//    sent to a target object; code never clears them;
//  - listeners added by code, which RemoveAllListeners removes.
// Invoke runs the persistent calls first, then the listeners in order of
// addition (on a snapshot: a listener may add or remove listeners).
class ClickEvent {
 public:
  void AddListener(Action listener) { listeners_.Add(std::move(listener)); }
  void RemoveListener(const Action& listener) { listeners_.Remove(listener); }
  void RemoveAllListeners() { listeners_.Clear(); }
  std::size_t ListenerCount() const { return listeners_.Count(); }

  void AddPersistentCall(Ref<Object> target, std::string operation);
  std::size_t PersistentCallCount() const { return persistent_.size(); }

  void Invoke() const;

 private:
  struct PersistentCall {
    Ref<Object> target;
    std::string operation;
  };
  std::vector<PersistentCall> persistent_;
  Event<> listeners_;
};

// A button: a click (pointer down and up on it) runs onClick while it is
// interactable (its own flag and the canvas groups above). Its looks tint the
// target graphic: normal, pressed (while a pointer holds it), disabled.
class Button : public Component,
               public PointerDownHandler,
               public PointerUpHandler,
               public PointerClickHandler {
 public:
  bool interactable = true;                    // field "interactable"
  Ref<Graphic> target_graphic;                 // field "target_graphic"; empty: the Graphic on its object
  Vec3 normal_colour{1, 1, 1};                 // field "normal_colour"
  Vec3 pressed_colour{0.75f, 0.75f, 0.75f};    // field "pressed_colour"
  Vec3 disabled_colour{0.6f, 0.6f, 0.6f};      // field "disabled_colour"
  float disabled_alpha = 0.5f;                 // field "disabled_alpha"
  // Fields "click_targets" and "click_operations": the persistent calls, in
  // pairs, added to onClick at creation.
  std::vector<Ref<Object>> click_targets;
  std::vector<std::string> click_operations;

  ClickEvent onClick;

  // Interactable now: its flag, and every CanvasGroup above lets it be.
  bool IsInteractable() const;
  bool IsPressed() const { return pressed_; }
  // A click as if by a pointer (does nothing when not interactable).
  void Click();

  void OnCreate() override;
  void OnAfterFrame() override;  // applies the look
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerClick(PointerEventData& e) override;
  static void DescribeFields(Fields<Button>& f);

 private:
  // The first Graphic on its object, found when target_graphic is empty.
  Graphic* OwnGraphic();

  bool pressed_ = false;
  // OwnGraphic's last find: still the first while it lives, since components
  // are only added after it and one destroyed never comes back.
  Ref<Graphic> own_graphic_;
};

// A horizontal slider, value 0..1: the fill rectangle's right anchor and the
// handle's anchors follow the value; a pointer pressing or dragging on it sets it.
class Slider : public Component, public PointerDownHandler, public DragHandler {
 public:
  float value = 0;                  // field "value", 0..1 (read it with Value())
  bool interactable = true;         // field "interactable"
  Ref<RectTransform> fill_rect;     // field "fill_rect"
  Ref<RectTransform> handle_rect;   // field "handle_rect"

  float Value() const { return Clamp01(value); }
  // Clamps to 0..1; raises onValueChanged when the value changed.
  void SetValue(float value_01);
  Event<float> onValueChanged;

  void OnAfterFrame() override;  // places the fill and the handle
  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  static void DescribeFields(Fields<Slider>& f);

 private:
  void SetFromPointer(Vec2 canvas_pos);
  void Place();
};

// A scrolling view: dragging on it, or the mouse wheel over it, moves
// `content` (a child of the viewport, which carries a Mask) within the
// viewport, kept inside its bounds.
class ScrollArea : public Component, public DragHandler, public ScrollHandler {
 public:
  Ref<RectTransform> content;   // field "content"
  Ref<RectTransform> viewport;  // field "viewport"; empty: its own rectangle
  bool horizontal = false;      // field "horizontal"
  bool vertical = true;         // field "vertical"

  // 0 at the top (left), 1 at the bottom (right) of the content.
  float VerticalPosition01() const;
  void SetVerticalPosition01(float position_01);
  // Moves the content by `delta` canvas units, then keeps it in bounds.
  void ScrollBy(Vec2 delta);

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;  // wheel up shows what is above
  static void DescribeFields(Fields<ScrollArea>& f);

 private:
  void Clamp();
};

// A one-line text field. A pointer selects it (and places the caret); it then
// takes keys and text from the event system (desktop keyboard, SDL text input
// with IME composition) until it is deselected or Enter is pressed, which end
// the editing (onEndEdit). The caret and selection are character indices.
class InputField : public Component, public PointerDownHandler, public SelectHandler, public KeyInputHandler {
 public:
  std::string text;               // field "text"
  Ref<Label> text_label;          // field "text_label": shows the text (and the caret)
  Ref<Label> placeholder;         // field "placeholder": shown while the text is empty
  int character_limit = 0;        // field "character_limit": 0 is no limit
  bool interactable = true;       // field "interactable"

  const std::string& Text() const { return text; }
  void SetText(std::string value);  // clamps to the limit; raises onValueChanged
  bool IsEditing() const { return editing_; }
  int CaretIndex() const { return caret_; }
  int SelectionAnchor() const { return anchor_; }  // == CaretIndex() when nothing is selected
  // Selects the characters [from, to) (clamped).
  void Select(int from, int to);
  const std::string& Composition() const { return composition_; }

  Event<const std::string&> onValueChanged;
  Event<const std::string&> onEndEdit;

  // Shows the text with the composition at the caret, the blinking caret and
  // the selection (two plain rectangles it makes under the label, "Caret" and
  // "Selection"), and the placeholder while empty.
  void OnAfterFrame() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnKey(UiKey key, bool shift) override;
  void OnTextInput(const std::string& utf8) override;
  void OnTextComposition(const std::string& utf8) override;
  bool WantsTextInput() const override { return editing_; }
  static void DescribeFields(Fields<InputField>& f);

 private:
  void ReplaceSelection(const std::string& utf8);
  void EndEdit();
  bool editing_ = false;
  int caret_ = 0;
  int anchor_ = 0;
  std::string composition_;
  Ref<Object> caret_marker_;
  Ref<Object> selection_marker_;
};

}  // namespace eng
