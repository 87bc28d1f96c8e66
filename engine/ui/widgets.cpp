/*
 * Turns widget state into what the UI shows, and pointer, key and text events into changes of that
 * state. A label lays its text out on demand and keeps the result until an input of the layout
 * differs. Handlers change state and raise events at once, while the OnAfterFrame methods copy
 * state outward: a button's tint, a slider's anchors, a text field's label and markers. Fields
 * written directly by code therefore show up without any notification. Text field positions count
 * code points, not bytes, and rectangles are in canvas units with y up.
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"
#include "engine/ui/internal/glyph_atlas.h"
#include "engine/ui/internal/text_layout.h"
#include "engine/ui/ui_system.h"

namespace eng {

// --- Graphic, UiImage --------------------------------------------------------------

void Graphic::DescribeFields(Fields<Graphic>& f) {
  // The strings are the keys used in scene and prefab files, so renaming one breaks existing data.
  // The tint is left out because Button::OnAfterFrame overwrites it.
  f.Add("colour", &Graphic::colour).Add("alpha", &Graphic::alpha).Add("raycast_target", &Graphic::raycast_target);
}

void UiImage::DescribeFields(Fields<UiImage>& f) {
  Graphic::DescribeFields(f);
  f.Add("sprite", &UiImage::sprite).Add("fill_01", &UiImage::fill_01);
}

// --- Label -------------------------------------------------------------------------

Label::Label() { raycast_target = false; }
// Defined here, where TextLayout is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
Label::~Label() = default;

const detail::TextLayout& Label::Layout(const UiRect& rect) { return Layout(rect, UiSystem::Of(GetEngine())); }

// The returned reference points into this label's one layout, so a later call with changed inputs
// rewrites what it refers to.
const detail::TextLayout& Label::Layout(const UiRect& rect, UiSystem& ui) {
  detail::GlyphAtlas& atlas = ui.Atlas();
  const float scale = ui.Scale();
  if (!layout_) layout_ = std::make_unique<detail::TextLayout>();
  // Only the rectangle's size is compared, not its position, so moving a label costs no new
  // layout. A change of screen scale or of the atlas generation does.
  if (!layout_->Matches(*this, rect.width, rect.height, scale, atlas.Generation())) {
    layout_->Make(*this, rect.width, rect.height, scale, atlas, Owner()->Path());
    static std::uint64_t layouts_made = 0;  // main thread only
    // The counter is shared by all labels, so no two layouts ever carry the same serial and a
    // remade one is always told from its predecessor.
    layout_->serial = ++layouts_made;
    ++layout_count_;
  }
  return *layout_;
}

// The size is that of the text laid out in the label's present rectangle, so with wrapping on it
// depends on the current width.
Vec2 Label::PreferredSize() {
  RectTransform* rt = Rect();
  return Layout(rt ? rt->Rect() : UiRect{}).size;
}

int Label::LineCount() {
  RectTransform* rt = Rect();
  return Layout(rt ? rt->Rect() : UiRect{}).lines;
}

std::vector<UiRect> Label::GlyphRects() {
  RectTransform* rt = Rect();
  const UiRect r = rt ? rt->Rect() : UiRect{};
  const float px = UiSystem::Of(GetEngine()).Scale();
  // Snaps the origin to a whole screen pixel: at scale 2, x = 10.3 is 20.6 pixels, rounds to 21
  // and becomes 10.5 canvas units.
  const float ox = std::round(r.x * px) / px, oy = std::round(r.y * px) / px;  // as the draw list places them
  std::vector<UiRect> out;
  // Layout quads are corner pairs relative to the rectangle's origin; here they become position
  // and size.
  for (const detail::LaidGlyph& q : Layout(r).glyphs) out.push_back({ox + q.x0, oy + q.y0, q.x1 - q.x0, q.y1 - q.y0});
  return out;
}

std::vector<UiRect> Label::CharacterCells() {
  RectTransform* rt = Rect();
  const UiRect r = rt ? rt->Rect() : UiRect{};
  const float px = UiSystem::Of(GetEngine()).Scale();
  // The same snapping as in GlyphRects, so carets line up with the glyphs.
  const float ox = std::round(r.x * px) / px, oy = std::round(r.y * px) / px;
  const detail::TextLayout& lay = Layout(r);
  std::vector<UiRect> out;
  out.reserve(lay.cells.size());
  // A cell stores its top edge while UiRect holds the lower one: top 40 with line height 30 gives
  // a cell from y = 10 to 40.
  for (const auto& c : lay.cells) out.push_back({ox + c.x, oy + c.top - lay.line_height, c.advance, lay.line_height});
  return out;
}

void Label::DescribeFields(Fields<Label>& f) {
  Graphic::DescribeFields(f);
  f.Add("text", &Label::text)
      .Add("font_size", &Label::font_size)
      .Add("alignment", &Label::alignment)
      .Add("wrap", &Label::wrap)
      .Add("line_spacing", &Label::line_spacing);
}

// --- ClickEvent, Button ------------------------------------------------------------

void ClickEvent::AddPersistentCall(Ref<Object> target, std::string operation) {
  persistent_.push_back({std::move(target), std::move(operation)});
}

void ClickEvent::Invoke() const {
  // Works on a copy, because an operation may add persistent calls to this event and reallocate
  // the list during the loop. Calls added that way first run on the next Invoke.
  auto calls = persistent_;
  for (const PersistentCall& call : calls) {
    Object* target = call.target.Get();
    if (!target) {
      // A missing target or unknown operation is logged and passed over; the remaining calls and
      // the listeners still run.
      Log::Error("ui: a click names operation \"{}\" on an object that no longer exists", call.operation);
      continue;
    }
    if (SendMessage(*target, call.operation) == 0) {
      Log::Error("ui: a click names operation \"{}\", which nothing on \"{}\" has", call.operation, target->Path());
    }
  }
  listeners_.Invoke();
}

bool Button::IsInteractable() const { return interactable && GroupInteractable(*Owner()); }

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}

void Button::OnCreate() {
  // Three targets with two operations wire two calls and log one error; the third target is
  // ignored.
  const std::size_t n = std::min(click_targets.size(), click_operations.size());
  if (click_targets.size() != click_operations.size()) {
    Log::Error("ui: button \"{}\" has {} click targets and {} click operations; the unpaired ones are left out",
               Owner()->Path(), click_targets.size(), click_operations.size());
  }
  for (std::size_t i = 0; i < n; ++i) onClick.AddPersistentCall(click_targets[i], click_operations[i]);
}

Graphic* Button::OwnGraphic() {
  Graphic* g = own_graphic_.Get();
  // Finding nothing is not remembered: while the object has no Graphic, each call searches again,
  // so one added later is picked up.
  if (!g || g->IsDestroyed()) {
    g = GetComponent<Graphic>();
    own_graphic_ = g;
  }
  return g;
}

// The look is worked out afresh here, so a change in a canvas group above needs no signal to the
// button. Disabled takes precedence over pressed.
void Button::OnAfterFrame() {
  Graphic* g = target_graphic ? target_graphic.Get() : OwnGraphic();
  if (!g) return;
  if (!IsInteractable()) {
    g->tint = disabled_colour;
    g->tint_alpha = disabled_alpha;
  } else {
    g->tint = pressed_ ? pressed_colour : normal_colour;
    // Restores full alpha after a disabled spell, which had set it to disabled_alpha.
    g->tint_alpha = 1;
  }
}

void Button::OnPointerDown(PointerEventData& e) {
  (void)e;
  // A press on a disabled button does not count, even if the button becomes interactable while the
  // pointer is still down.
  pressed_ = IsInteractable();
}

void Button::OnPointerUp(PointerEventData& e) {
  (void)e;
  pressed_ = false;
}

void Button::OnPointerClick(PointerEventData& e) {
  (void)e;
  // Click checks interactability again, so a button disabled between press and release does not
  // fire.
  Click();
}

void Button::DescribeFields(Fields<Button>& f) {
  f.Add("interactable", &Button::interactable)
      .Add("target_graphic", &Button::target_graphic)
      .Add("normal_colour", &Button::normal_colour)
      .Add("pressed_colour", &Button::pressed_colour)
      .Add("disabled_colour", &Button::disabled_colour)
      .Add("disabled_alpha", &Button::disabled_alpha)
      .Add("click_targets", &Button::click_targets)
      .Add("click_operations", &Button::click_operations);
}

// --- Slider ------------------------------------------------------------------------

void Slider::SetValue(float value_01) {
  const float v = Clamp01(value_01);
  // Stops repeated events while a pointer is dragged beyond an end, where the clamped value stays
  // the same.
  if (v == value) return;
  value = v;
  // The value is stored and the rectangles are placed before listeners run, so a listener sees the
  // slider in its new state.
  Place();
  onValueChanged.Invoke(v);
}

void Slider::Place() {
  const float v = Value();
  if (RectTransform* fill = fill_rect.Get()) fill->anchor_max.x = v;
  // Both handle anchors get the same x, which keeps the handle's width independent of the value.
  if (RectTransform* handle = handle_rect.Get()) handle->anchor_min.x = handle->anchor_max.x = v;
}

// Catches direct writes to the value field, which move the fill and handle but raise no
// onValueChanged.
void Slider::OnAfterFrame() { Place(); }

void Slider::SetFromPointer(Vec2 canvas_pos) {
  if (!interactable || !GroupInteractable(*Owner())) return;
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  const UiRect r = rt->Rect();
  // Guards the division below against a rectangle without width.
  if (r.width <= 0) return;
  // With x = 100 and width 200, a pointer at 150 gives 0.25. Positions outside the rectangle give
  // less than 0 or more than 1, which SetValue clamps.
  SetValue((canvas_pos.x - r.x) / r.width);
}

void Slider::OnPointerDown(PointerEventData& e) { SetFromPointer(e.position); }
void Slider::OnBeginDrag(PointerEventData& e) { SetFromPointer(e.position); }
void Slider::OnDrag(PointerEventData& e) { SetFromPointer(e.position); }
void Slider::OnEndDrag(PointerEventData& e) { SetFromPointer(e.position); }

void Slider::DescribeFields(Fields<Slider>& f) {
  f.Add("value", &Slider::value)
      .Add("interactable", &Slider::interactable)
      .Add("fill_rect", &Slider::fill_rect)
      .Add("handle_rect", &Slider::handle_rect);
}

// --- ScrollArea --------------------------------------------------------------------

namespace {
// The explicit viewport wins, then the area's own rectangle; with neither, the result is a default
// UiRect.
UiRect ViewportRect(const ScrollArea& s) {
  if (RectTransform* v = s.viewport.Get()) return v->Rect();
  if (RectTransform* own = s.GetComponent<RectTransform>()) return own->Rect();
  return {};
}
}  // namespace

// Measures the content where it now stands and shifts anchored_position by the correction, so
// callers move the content first and clamp afterwards.
void ScrollArea::Clamp() {
  RectTransform* c = content.Get();
  if (!c) return;
  const UiRect view = ViewportRect(*this), r = c->Rect();
  if (vertical) {
    // Content taller than the view: its top no lower than the view's, its bottom no higher.
    float dy = 0;
    // Content that fits is pinned to the top edge instead of floating in the view.
    if (r.height <= view.height) {
      dy = view.Max().y - r.Max().y;
    } else if (r.Max().y < view.Max().y) {
      // A gap above the content: with the view's top at 100 and the content's at 50, it moves up
      // by 50.
      dy = view.Max().y - r.Max().y;
    } else if (r.y > view.y) {
      dy = view.y - r.y;
    }
    c->anchored_position.y += dy;
  }
  if (horizontal) {
    float dx = 0;
    // Content that fits is pinned to the left; wider content may leave no gap on either side.
    if (r.width <= view.width) {
      dx = view.x - r.x;
    } else if (r.x > view.x) {
      dx = view.x - r.x;
    } else if (r.Max().x < view.Max().x) {
      dx = view.Max().x - r.Max().x;
    }
    c->anchored_position.x += dx;
  }
}

void ScrollArea::ScrollBy(Vec2 delta) {
  RectTransform* c = content.Get();
  if (!c) return;
  if (horizontal) c->anchored_position.x += delta.x;
  if (vertical) c->anchored_position.y += delta.y;
  Clamp();
}

// With the view's top at 100, heights of 300 and 100, and the content's top at 150, the range is
// 200 and the result (100 - 150) / -200 = 0.25. Content that fits reports 0.
float ScrollArea::VerticalPosition01() const {
  RectTransform* c = content.Get();
  if (!c) return 0;
  const UiRect view = ViewportRect(*this), r = c->Rect();
  const float range = r.height - view.height;
  return range > 0 ? Clamp01((view.Max().y - r.Max().y) / -range) : 0;
}

void ScrollArea::SetVerticalPosition01(float position_01) {
  RectTransform* c = content.Get();
  if (!c) return;
  const UiRect view = ViewportRect(*this), r = c->Rect();
  const float range = r.height - view.height;
  // Nothing to scroll: Clamp puts the content back at its resting place, whatever position was
  // asked for.
  if (range <= 0) return Clamp();
  // The inverse of VerticalPosition01: 0.25 of a range of 200 puts the content's top 50 above the
  // view's.
  const float want_top = view.Max().y + Clamp01(position_01) * range;
  c->anchored_position.y += want_top - r.Max().y;
  Clamp();
}

void ScrollArea::OnBeginDrag(PointerEventData& e) { (void)e; }
void ScrollArea::OnDrag(PointerEventData& e) { ScrollBy(e.delta); }
void ScrollArea::OnEndDrag(PointerEventData& e) { (void)e; }
// The sign of y is turned because showing what lies above means moving the content down.
void ScrollArea::OnScroll(PointerEventData& e) { ScrollBy({e.delta.x, -e.delta.y}); }

void ScrollArea::DescribeFields(Fields<ScrollArea>& f) {
  f.Add("content", &ScrollArea::content)
      .Add("viewport", &ScrollArea::viewport)
      .Add("horizontal", &ScrollArea::horizontal)
      .Add("vertical", &ScrollArea::vertical);
}

// --- InputField --------------------------------------------------------------------

namespace {
// One entry per character, so indices are independent of byte length: "体力" is six bytes but two
// entries.
std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> cps;
  detail::DecodeUtf8(s, cps);
  return cps;
}
// Encodes the half-open range [from, to); a `to` past the end stops at the last code point.
std::string Utf8(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < cps.size(); ++i) detail::AppendUtf8(out, cps[i]);
  return out;
}
}  // namespace

void InputField::SetText(std::string value) {
  std::vector<char32_t> cps = CodePoints(value);
  if (character_limit > 0 && cps.size() > static_cast<std::size_t>(character_limit)) cps.resize(character_limit);
  // Encoding the decoded text again drops anything from a malformed byte on, so the stored text is
  // valid UTF-8.
  std::string clean = Utf8(cps, 0, cps.size());
  if (clean == text) return;
  text = std::move(clean);
  const int n = static_cast<int>(cps.size());
  // Keeps both indices inside the new text: a caret at 5 moves to 3 when three characters remain.
  caret_ = std::min(caret_, n);
  anchor_ = std::min(anchor_, n);
  onValueChanged.Invoke(text);
}

// `from` becomes the fixed end and `to` the caret, so from > to is a valid backward selection.
void InputField::Select(int from, int to) {
  const int n = static_cast<int>(CodePoints(text).size());
  anchor_ = std::clamp(from, 0, n);
  caret_ = std::clamp(to, 0, n);
}

// Typing, Backspace and Delete all edit through here; an empty string just deletes the selection.
// Both caret_ and anchor_ must lie within the text, since iterators are built from them unchecked.
// With "abcd", anchor 1 and caret 3, inserting "X" gives "aXd" and caret 2.
void InputField::ReplaceSelection(const std::string& utf8) {
  std::vector<char32_t> cps = CodePoints(text);
  std::vector<char32_t> add;
  detail::DecodeUtf8(utf8, add);  // up to a malformed byte
  std::erase_if(add, [](char32_t c) { return c < 0x20 || c == 0x7F; });  // one line
  const int lo = std::min(caret_, anchor_), hi = std::max(caret_, anchor_);
  cps.erase(cps.begin() + lo, cps.begin() + hi);
  if (character_limit > 0) {
    // Room is counted after the selection is gone, so replacing text works at the limit. The
    // comparison keeps the unsigned subtraction from wrapping when the text is already over it.
    const std::size_t room = static_cast<std::size_t>(character_limit) > cps.size() ? character_limit - cps.size() : 0;
    if (add.size() > room) add.resize(room);
  }
  cps.insert(cps.begin() + lo, add.begin(), add.end());
  caret_ = anchor_ = lo + static_cast<int>(add.size());
  std::string next = Utf8(cps, 0, cps.size());
  // Replacing a selection with identical text moves the caret but raises no event.
  if (next != text) {
    text = std::move(next);
    onValueChanged.Invoke(text);
  }
}

void InputField::EndEdit() {
  if (!editing_) return;
  // Cleared before the event, so a deselection after Enter, or one caused by a listener, does not
  // raise onEndEdit twice. An unfinished composition is discarded, not inserted.
  editing_ = false;
  composition_.clear();
  onEndEdit.Invoke(text);
}

void InputField::OnPointerDown(PointerEventData& e) {
  (void)e;
  if (!interactable || !GroupInteractable(*Owner())) return;
  editing_ = true;
  // The caret goes to the end of the text wherever the press landed, and any selection is dropped.
  caret_ = anchor_ = static_cast<int>(CodePoints(text).size());
}

void InputField::OnSelect() {
  if (!interactable || !GroupInteractable(*Owner())) return;
  editing_ = true;
}

void InputField::OnDeselect() { EndEdit(); }

void InputField::OnKey(UiKey key, bool shift) {
  if (!editing_) return;
  const int n = static_cast<int>(CodePoints(text).size());
  // Moves the caret within the text; without shift the anchor follows, which drops the selection,
  // and with shift it stays and the selection grows or shrinks.
  auto move = [&](int to) {
    caret_ = std::clamp(to, 0, n);
    if (!shift) anchor_ = caret_;
  };
  switch (key) {
    case UiKey::Backspace:
      // With nothing selected, one character is selected first so that the same call removes it.
      // At the start of the text the selection stays empty and nothing changes.
      if (caret_ == anchor_ && caret_ > 0) anchor_ = caret_ - 1;
      ReplaceSelection({});
      break;
    case UiKey::Delete:
      if (caret_ == anchor_ && caret_ < n) anchor_ = caret_ + 1;
      ReplaceSelection({});
      break;
    // Without shift, an arrow collapses a selection to its edge instead of stepping: for anchor 1
    // and caret 4, Left goes to 1 and Right to 4.
    case UiKey::Left: move(caret_ == anchor_ || shift ? caret_ - 1 : std::min(caret_, anchor_)); break;
    case UiKey::Right: move(caret_ == anchor_ || shift ? caret_ + 1 : std::max(caret_, anchor_)); break;
    case UiKey::Home: move(0); break;
    case UiKey::End: move(n); break;
    case UiKey::SelectAll: Select(0, n); break;
    case UiKey::Enter:
    case UiKey::Escape: EndEdit(); break;
  }
}

void InputField::OnTextInput(const std::string& utf8) {
  if (!editing_) return;
  // The committed text takes the composition's place, so it must go first or listeners of
  // onValueChanged would still see it.
  composition_.clear();
  ReplaceSelection(utf8);
}

void InputField::OnTextComposition(const std::string& utf8) {
  if (!editing_) return;
  std::vector<char32_t> cps;
  detail::DecodeUtf8(utf8, cps);
  // Kept apart from the text: composing neither changes the field's value nor raises an event, and
  // an empty string removes the composition.
  composition_ = Utf8(cps, 0, cps.size());
}

namespace {
// A plain rectangle under `parent` placed at canvas rectangle `r` (parent's
// rectangle `pr`), made on first use; it takes no pointers.
Object* PlaceMarker(Object*& marker, Object& parent, const char* name, const UiRect& r, const UiRect& pr, Vec3 colour,
                    float alpha) {
  if (!marker) {
    marker = parent.GetEngine().CreateObject(name, &parent);
    if (!marker) return nullptr;
    auto* rt = marker->AddComponent<RectTransform>();
    // Anchors and pivot at the parent's lower left corner make anchored_position a plain offset
    // from it: a marker at x = 130 in a parent at 100 gets 30.
    rt->anchor_min = rt->anchor_max = rt->pivot = {0, 0};
    auto* img = marker->AddComponent<UiImage>();
    // Otherwise the marker could take presses meant for the field beneath it.
    img->raycast_target = false;
  }
  auto* rt = marker->GetComponent<RectTransform>();
  rt->anchored_position = {r.x - pr.x, r.y - pr.y};
  rt->size = {r.width, r.height};
  auto* img = marker->GetComponent<UiImage>();
  img->colour = colour;
  img->alpha = alpha;
  return marker;
}
}  // namespace

void InputField::OnAfterFrame() {
  const bool empty = text.empty() && composition_.empty();
  // The placeholder is hidden as soon as editing starts, even while the text is still empty.
  if (Label* p = placeholder.Get()) p->Owner()->SetActive(empty && !editing_);
  Label* l = text_label.Get();
  Object* caret = caret_marker_.Get();
  Object* selection = selection_marker_.Get();
  if (!l || !editing_) {
    if (l && l->text != text) l->SetText(text);
    if (caret) caret->SetActive(false);
    if (selection) selection->SetActive(false);
    return;
  }
  // The composition shows at the caret until it is committed.
  std::vector<char32_t> cps = CodePoints(text);
  // With text "ab", caret 1 and composition "xy", the label shows "axyb".
  std::string shown = Utf8(cps, 0, caret_) + composition_ + Utf8(cps, caret_, cps.size());
  if (l->text != shown) l->SetText(std::move(shown));

  // Must follow SetText, since the cells are those of the text now shown.
  const std::vector<UiRect> cells = l->CharacterCells();
  RectTransform* lrt = l->Rect();
  if (!lrt || cells.empty()) return;
  const UiRect pr = lrt->Rect();
  const int composing = static_cast<int>(CodePoints(composition_).size());
  const auto cell = [&](int i) { return cells[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(cells.size()) - 1))]; };
  // The caret blinks on real time: half a second on, half off.
  const UiRect at = cell(caret_ + composing);
  // A font size of 28 or less gives 2 units; 56 gives 4.
  const float width = std::max(2.0f, l->font_size / 14);
  if (PlaceMarker(caret, *l->Owner(), "Caret", {at.x, at.y, width, at.height}, pr, l->colour, 1)) {
    caret_marker_ = caret;
    caret->SetActive(static_cast<long long>(GetEngine().GetClock().RealTime_s() * 2) % 2 == 0);
  }
  const int lo = std::min(caret_, anchor_), hi = std::max(caret_, anchor_);
  const UiRect a = cell(lo), b = cell(hi);
  // Hidden while composing, because the inserted characters shift the cells after the caret, and
  // when the ends lie on different lines, which one rectangle cannot cover.
  const bool selecting = hi > lo && composing == 0 && a.y == b.y;
  // The marker is made at the first selection; once it exists it is visited every time, so that it
  // can be hidden again.
  if (selecting || selection) {
    if (PlaceMarker(selection, *l->Owner(), "Selection", {a.x, a.y, b.x - a.x, a.height}, pr, {0.3f, 0.55f, 1.0f}, 0.45f)) {
      selection_marker_ = selection;
      selection->SetActive(selecting);
    }
  }
}

void InputField::DescribeFields(Fields<InputField>& f) {
  // Caret, selection and composition are left out: they are editing state and not part of scene
  // data.
  f.Add("text", &InputField::text)
      .Add("text_label", &InputField::text_label)
      .Add("placeholder", &InputField::placeholder)
      .Add("character_limit", &InputField::character_limit)
      .Add("interactable", &InputField::interactable);
}

}  // namespace eng
