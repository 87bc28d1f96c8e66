#pragma once
// The frame of the UI: canvases, their rectangles, canvas groups and masks.
//
//   {"name": "CanvasUI", "components": [{"type": "Canvas"}], "children": [
//     {"name": "Button", "components": [
//        {"type": "RectTransform", "fields": {"anchor_min": [0.5, 0], "anchor_max": [0.5, 0],
//                                             "pivot": [0.5, 0], "anchored_position": [0, 40],
//                                             "size": [240, 80]}},
//        {"type": "UiImage", "fields": {"colour": [0.2, 0.5, 0.9]}},
//        {"type": "Button"}]}]}
//
// Canvas units: the canvas is its reference resolution (1334 x 750, a landscape
// phone) scaled to the screen by the smaller of the two ratios, so the whole
// reference area is always visible and the other side grows. Canvas
// coordinates put (0, 0) at the lower-left corner, y up. Pointer events are
// given in these coordinates (events.h); every canvas of an engine shares the
// screen and its reference resolution.
//
// A RectTransform's rectangle follows its nearest ancestor's (a RectTransform,
// or the canvas itself): anchors (fractions of the parent rectangle, lower-left
// and upper-right), pivot (fraction of its own size), anchored position (pivot
// from the anchors' reference point) and size (added to the anchors' span).
// The object's 3D transform plays no part. Parents clip nothing unless they
// carry a Mask.
//
// Draw order: canvases by sort_order (then the order they were enabled), each
// depth first through the hierarchy, children in sibling order; later draws
// on top and is hit first.
#include <cstddef>
#include <cstdint>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Engine;
class UiSystem;

// Registers the UI's components (canvas.h, widgets.h) and their enums with the
// field registry. Later calls do nothing.
void RegisterUiTypes();

inline constexpr Vec2 kReferenceResolution{1334, 750};

// A rectangle in canvas units: lower-left corner and size.
struct UiRect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  // Edges count as inside on the lower-left, outside on the upper-right.
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  UiRect Intersect(const UiRect& o) const;
  friend bool operator==(const UiRect&, const UiRect&) = default;
};

// The root of a UI tree. Its rectangle is the whole screen in canvas units.
class Canvas : public Component {
 public:
  Vec2 reference_resolution = kReferenceResolution;  // field "reference_resolution"
  int sort_order = 0;                                // field "sort_order": lower draws first

  // Screen pixels per canvas unit (1 at the reference resolution).
  float Scale() const;
  // The canvas's size in canvas units (at least the reference resolution on one side).
  Vec2 Size() const;
  UiRect Rect() const { return {0, 0, Size().x, Size().y}; }
  // The same for a screen of screen_px pixels (the UI's own passes, which know it).
  float ScaleOn(Vec2 screen_px) const;
  Vec2 SizeOn(Vec2 screen_px) const;

  void OnEnable() override;   // joins the engine's UiSystem
  void OnDisable() override;  // leaves it
  static void DescribeFields(Fields<Canvas>& f);

 private:
  friend class UiSystem;
  UiSystem* system_ = nullptr;
};

class RectTransform : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f};        // field "anchor_min"
  Vec2 anchor_max{0.5f, 0.5f};        // field "anchor_max"
  Vec2 pivot{0.5f, 0.5f};             // field "pivot"
  Vec2 anchored_position{0, 0};       // field "anchored_position", canvas units
  Vec2 size{100, 100};                // field "size": size beyond the anchors' span, canvas units

  // The offsets of the lower-left and upper-right corners from their anchors.
  Vec2 OffsetMin() const { return anchored_position - Vec2{size.x * pivot.x, size.y * pivot.y}; }
  Vec2 OffsetMax() const { return OffsetMin() + size; }
  void SetOffsets(Vec2 offset_min, Vec2 offset_max);
  // Sets the width (height) the rectangle has with its current anchors, keeping the pivot in place.
  void SetWidth(float width);
  void SetHeight(float height);

  // The rectangle in canvas units, worked out now from the parents.
  UiRect Rect() const;
  // The rectangle of the nearest ancestor with one (RectTransform or Canvas);
  // the reference resolution when there is none.
  UiRect ParentRect() const;
  // The canvas this rectangle belongs to (nearest Canvas up the parents); nullptr when none.
  Canvas* OwnerCanvas() const;

  static void DescribeFields(Fields<RectTransform>& f);
};

// Alpha over its whole subtree (multiplied with the groups above), and whether
// the subtree takes pointer input and is interactable.
class CanvasGroup final : public Component {
 public:
  float alpha = 1.0f;           // field "alpha", 0..1
  bool blocks_raycasts = true;  // field "blocks_raycasts": false lets pointers pass through the subtree
  bool interactable = true;     // field "interactable": false disables the buttons, sliders and fields below

  CanvasGroup() { ++made_; }
  ~CanvasGroup() override { --made_; }
  // How many exist (every engine, enabled or not): while none does, no object
  // is under one, and the questions below answer without a walk.
  static std::size_t Made() { return made_; }

  static void DescribeFields(Fields<CanvasGroup>& f);

 private:
  static inline std::size_t made_ = 0;
};

// Clips drawing and hit testing of its descendants to its own rectangle
// (masks nest: their rectangles intersect). Its own graphic draws unless
// show_graphic is false.
class Mask : public Component {
 public:
  bool show_graphic = true;  // field "show_graphic"

  static void DescribeFields(Fields<Mask>& f);
};

// The alpha an object's graphics are drawn with: the product of the CanvasGroups
// on it and its ancestors; whether pointers can reach it; whether it is interactable.
float GroupAlpha(const Object& obj);
bool BlocksRaycasts(const Object& obj);
bool GroupInteractable(const Object& obj);

}  // namespace eng
