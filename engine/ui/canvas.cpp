/*
 * Works out where UI elements sit on the screen and what their ancestors do to them. A canvas
 * turns the screen's pixel size into canvas units, and each rectangle is then resolved from its
 * parent's by walking up the object tree. Rectangles are computed again on every call, so a change
 * to an anchor, a parent or the screen shows at the next query, at a cost that grows with depth.
 * Group alpha and input flags come from a similar walk, and a one-time registration makes the
 * component types known by name.
 */
#include "engine/ui/canvas.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"

namespace eng {

UiRect UiRect::Intersect(const UiRect& o) const {
  const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  // Rectangles that do not overlap give zero width or height, never negative: spans 0..10 and
  // 20..30 give x 20 and width 0, for which Contains is false everywhere.
  const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// --- Canvas ------------------------------------------------------------------------

namespace {
// `system`: an enabled canvas's own (the engine's one UiSystem, never removed), else looked up.
Vec2 ScreenOf(const Engine& engine, const UiSystem* system) {
  const UiSystem* ui = system ? system : UiSystem::Find(const_cast<Engine&>(engine));
  return ui ? Vec2{static_cast<float>(ui->ScreenWidth_px()), static_cast<float>(ui->ScreenHeight_px())}
            : kReferenceResolution;
}
}  // namespace

float Canvas::ScaleOn(Vec2 screen_px) const {
  // A zero or negative reference side falls back to the default, which keeps the divisions below
  // valid.
  const float rx = reference_resolution.x > 0 ? reference_resolution.x : kReferenceResolution.x;
  const float ry = reference_resolution.y > 0 ? reference_resolution.y : kReferenceResolution.y;
  // The smaller ratio keeps the whole reference area on screen. With the default reference, a 2668
  // x 1000 screen gives min(2, 1.333) = 1.333, and SizeOn then yields about 2001 x 750 units.
  return std::min(screen_px.x / rx, screen_px.y / ry);
}

Vec2 Canvas::SizeOn(Vec2 screen_px) const {
  const float s = ScaleOn(screen_px);
  return {screen_px.x / s, screen_px.y / s};
}

float Canvas::Scale() const { return ScaleOn(ScreenOf(GetEngine(), system_)); }

Vec2 Canvas::Size() const { return SizeOn(ScreenOf(GetEngine(), system_)); }

void Canvas::OnEnable() {
  system_ = &UiSystem::Of(GetEngine());
  system_->Add(this);
}

void Canvas::OnDisable() {
  if (system_) system_->Remove(this);
  // Once cleared, Scale and Size look the system up through the engine again.
  system_ = nullptr;
}

void Canvas::DescribeFields(Fields<Canvas>& f) {
  f.Add("reference_resolution", &Canvas::reference_resolution).Add("sort_order", &Canvas::sort_order);
}

// --- RectTransform -----------------------------------------------------------------

void RectTransform::SetOffsets(Vec2 offset_min, Vec2 offset_max) {
  // The size must be set first, since the next line uses it to place the pivot. Offsets of 10 and
  // -10 with pivot 0.5 give size -20 and position 0, from which OffsetMin returns 10 again.
  size = offset_max - offset_min;
  anchored_position = offset_min + Vec2{size.x * pivot.x, size.y * pivot.y};
}

void RectTransform::SetWidth(float width) {
  const float span = (anchor_max.x - anchor_min.x) * ParentRect().width;
  // The size holds only what goes beyond the anchors' span: width 300 with anchors 0 to 1 in a
  // parent 400 wide stores -100. The width therefore follows later changes of the parent unless
  // both anchors are equal.
  size.x = width - span;
}

void RectTransform::SetHeight(float height) {
  const float span = (anchor_max.y - anchor_min.y) * ParentRect().height;
  size.y = height - span;
}

namespace detail {
// The rectangle of a RectTransform inside `parent`.
UiRect RectIn(const RectTransform& rt, const UiRect& parent) {
  // Anchors become points in canvas units, and the offsets then move the corners from them. In a
  // parent 1334 wide at x 0, anchors and pivot at 0.5, position 0 and size 240 give 667 - 120 =
  // 547 for the left edge and 240 for the width.
  const float ax0 = parent.x + parent.width * rt.anchor_min.x, ay0 = parent.y + parent.height * rt.anchor_min.y;
  const float ax1 = parent.x + parent.width * rt.anchor_max.x, ay1 = parent.y + parent.height * rt.anchor_max.y;
  const Vec2 lo = rt.OffsetMin(), hi = rt.OffsetMax();
  return {ax0 + lo.x, ay0 + lo.y, (ax1 + hi.x) - (ax0 + lo.x), (ay1 + hi.y) - (ay0 + lo.y)};
}
}  // namespace detail

UiRect RectTransform::ParentRect() const {
  for (Object* p = Owner()->Parent(); p; p = p->Parent()) {
    // Rect calls ParentRect in turn, so this recurses up to the root. Ancestors with neither
    // component are skipped, and a RectTransform wins over a Canvas on the same object.
    if (auto* rt = p->GetComponent<RectTransform>()) return rt->Rect();
    if (auto* c = p->GetComponent<Canvas>()) return c->Rect();
  }
  // Reached only when no ancestor has a rectangle, as for a root object carrying both a Canvas and
  // a RectTransform.
  if (auto* c = Owner()->GetComponent<Canvas>()) return c->Rect();
  return {0, 0, kReferenceResolution.x, kReferenceResolution.y};
}

UiRect RectTransform::Rect() const { return detail::RectIn(*this, ParentRect()); }

Canvas* RectTransform::OwnerCanvas() const { return Owner()->GetComponentInParent<Canvas>(); }

void RectTransform::DescribeFields(Fields<RectTransform>& f) {
  f.Add("anchor_min", &RectTransform::anchor_min)
      .Add("anchor_max", &RectTransform::anchor_max)
      .Add("pivot", &RectTransform::pivot)
      .Add("anchored_position", &RectTransform::anchored_position)
      .Add("size", &RectTransform::size);
}

// --- groups and masks --------------------------------------------------------------

void CanvasGroup::DescribeFields(Fields<CanvasGroup>& f) {
  f.Add("alpha", &CanvasGroup::alpha)
      .Add("blocks_raycasts", &CanvasGroup::blocks_raycasts)
      .Add("interactable", &CanvasGroup::interactable);
}

void Mask::DescribeFields(Fields<Mask>& f) { f.Add("show_graphic", &Mask::show_graphic); }

namespace {
// Every enabled group on `obj` and its ancestors, nearest first, each object's
// in component order; called for every button each frame, so it allocates nothing.
template <class F>
void EachGroup(const Object& obj, F&& f) {
  if (CanvasGroup::Made() == 0) return;
  for (const Object* o = &obj; o; o = o->Parent()) {
    for (const auto& c : o->Components()) {
      if (c->IsDestroyed()) continue;
      // A disabled group has no effect, but the walk goes on to the groups above it.
      if (const CanvasGroup* g = detail::ComponentAs<CanvasGroup>(c.get()); g && g->Enabled()) f(*g);
    }
  }
}
}  // namespace

float GroupAlpha(const Object& obj) {
  float a = 1;
  // Each alpha is clamped before multiplying, so a group set to 2 cannot undo the fading of
  // another. Two groups at 0.5 give 0.25, and no groups give 1.
  EachGroup(obj, [&](const CanvasGroup& g) { a *= Clamp01(g.alpha); });
  return a;
}

bool BlocksRaycasts(const Object& obj) {
  bool b = true;
  // One false anywhere up the tree decides the result; an inner group set to true cannot override
  // it.
  EachGroup(obj, [&](const CanvasGroup& g) { b = b && g.blocks_raycasts; });
  return b;
}

bool GroupInteractable(const Object& obj) {
  bool b = true;
  EachGroup(obj, [&](const CanvasGroup& g) { b = b && g.interactable; });
  return b;
}

// --- registration ------------------------------------------------------------------

void RegisterUiTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // Values run row by row, three to a row: MiddleRight is row 1, column 2, so 1 * 3 + 2 = 5.
  RegisterEnumNames<TextAnchor>({{"UpperLeft", 0},
                                 {"UpperCenter", 1},
                                 {"UpperRight", 2},
                                 {"MiddleLeft", 3},
                                 {"MiddleCenter", 4},
                                 {"MiddleRight", 5},
                                 {"LowerLeft", 6},
                                 {"LowerCenter", 7},
                                 {"LowerRight", 8}});
  RegisterComponent<Canvas>("Canvas");
  RegisterComponent<RectTransform>("RectTransform");
  RegisterComponent<CanvasGroup>("CanvasGroup");
  RegisterComponent<Mask>("Mask");
  RegisterComponent<UiImage>("UiImage");
  RegisterComponent<Label>("Label");
  RegisterComponent<Button>("Button");
  RegisterComponent<Slider>("Slider");
  RegisterComponent<ScrollArea>("ScrollArea");
  RegisterComponent<InputField>("InputField");
}

}  // namespace eng
