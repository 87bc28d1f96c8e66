// Pointer events on injected pointers: clicks, presses, drags, selection, groups.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using eng::Vec2;

TEST_F(UiFixture, ClickNeedsDownAndUpOnTheSameObject) {
  eng::Button* a = AddButton("A", {100, 100}, {200, 100});
  eng::Button* b = AddButton("B", {400, 100}, {200, 100});
  int clicks_a = 0, clicks_b = 0;
  a->onClick.AddListener([&] { ++clicks_a; });
  b->onClick.AddListener([&] { ++clicks_b; });
  Frames(1);

  // Button A covers x 100 to 300 and B x 400 to 600, both at y 100 to 200, so {150, 150} is on A,
  // {450, 150} on B and {50, 50} on neither. A release over a button counts for nothing unless the
  // press was on that same button.
  struct Case {
    const char* what;
    Vec2 down, up;
    int want_a, want_b;
  } cases[] = {
      {"down and up on A", {150, 150}, {160, 140}, 1, 0},
      {"down on A, up on B", {150, 150}, {450, 150}, 0, 0},
      {"down on nothing, up on B", {50, 50}, {450, 150}, 0, 0},
      {"down and up on B", {450, 150}, {450, 150}, 0, 1},
  };
  for (const Case& c : cases) {
    // The buttons and their listeners are shared by the cases, so the counts have to start from
    // zero each time.
    clicks_a = clicks_b = 0;
    // The move from A to B is 300 units, far past an ordinary threshold. Raising it keeps drag
    // handling out, so the result rests on the press and release objects alone.
    Events().drag_threshold = 1e6f;  // no drags here
    Events().PointerDown(0, c.down);
    Events().PointerUp(0, c.up);
    Frames(1);
    EXPECT_EQ(clicks_a, c.want_a) << c.what;
    EXPECT_EQ(clicks_b, c.want_b) << c.what;
  }
}

TEST_F(UiFixture, DisabledButtonTakesNoClick) {
  eng::Button* a = AddButton("A", {100, 100}, {200, 100});
  int clicks = 0;
  a->onClick.AddListener([&] { ++clicks; });
  a->interactable = false;
  Frames(1);
  Events().Tap(0, {150, 150});
  Frames(1);
  EXPECT_EQ(clicks, 0);
  // Its canvas group switching interaction off disables it too.
  a->interactable = true;
  // The button's own flag is true again by now, so a count that stays at 0 can only be the group's
  // doing.
  a->Owner()->AddComponent<eng::CanvasGroup>()->interactable = false;
  Events().Tap(0, {150, 150});
  Frames(1);
  EXPECT_EQ(clicks, 0);
}

// Which canvas groups decide a button's interactability: enabled, live ones
// on its own object and every ancestor, seen again after each change.
TEST_F(UiFixture, ButtonFollowsTheGroupsAboveIt) {
  // The changes are plain function pointers, so their lambdas can't capture the fixture. Whatever
  // a case touches comes in as an argument, and the engine is reached through one of the objects.
  struct Case {
    const char* what;
    void (*change)(eng::Object& panel, eng::Object& row, eng::Object& button, eng::Object& top);
    bool want;
  } cases[] = {
      {"no group says no", [](eng::Object&, eng::Object&, eng::Object&, eng::Object&) {}, true},
      {"the panel's group says no",
       [](eng::Object& panel, eng::Object&, eng::Object&, eng::Object&) {
         panel.GetComponent<eng::CanvasGroup>()->interactable = false;
       },
       false},
      {"a disabled group is not asked",
       [](eng::Object& panel, eng::Object&, eng::Object&, eng::Object&) {
         auto* g = panel.GetComponent<eng::CanvasGroup>();
         // The flag is still false when the group is disabled, so a lookup that forgot to check
         // for enabled groups would give false here and fail the case.
         g->interactable = false;
         g->SetEnabled(false);
       },
       true},
      {"a destroyed group is not asked",
       [](eng::Object& panel, eng::Object&, eng::Object&, eng::Object&) {
         auto* g = panel.GetComponent<eng::CanvasGroup>();
         g->interactable = false;
         panel.GetEngine().DestroyNow(g);
       },
       true},
      {"a second group on the panel says no",
       [](eng::Object& panel, eng::Object&, eng::Object&, eng::Object&) {
         // The panel's first group still allows interaction, so this case fails if the lookup
         // stops at the first group it finds on an object.
         panel.AddComponent<eng::CanvasGroup>()->interactable = false;
       },
       false},
      {"a group on the button's own object says no",
       [](eng::Object&, eng::Object&, eng::Object& button, eng::Object&) {
         button.AddComponent<eng::CanvasGroup>()->interactable = false;
       },
       false},
      {"the canvas's group says no",
       [](eng::Object&, eng::Object&, eng::Object&, eng::Object& top) {
         top.AddComponent<eng::CanvasGroup>()->interactable = false;
       },
       false},
      {"a group that only lets pointers through does not disable",
       [](eng::Object& panel, eng::Object&, eng::Object&, eng::Object&) {
         panel.GetComponent<eng::CanvasGroup>()->blocks_raycasts = false;
       },
       true},
      {"moved out from under a group that says no",
       [](eng::Object& panel, eng::Object&, eng::Object& button, eng::Object& top) {
         panel.GetComponent<eng::CanvasGroup>()->interactable = false;
         // The button leaves its row and hangs directly under the canvas, so the panel is no
         // longer among its ancestors.
         button.SetParent(&top);
       },
       true},
      {"its row moved under a group that says no",
       [](eng::Object&, eng::Object& row, eng::Object&, eng::Object& top) {
         // The button and its parent link stay as they were; only an ancestor higher up changes.
         // An answer remembered per button must therefore also be dropped when a parent is moved.
         eng::Object* other = top.GetEngine().CreateObject("Other", &top);
         other->AddComponent<eng::CanvasGroup>()->interactable = false;
         row.SetParent(other);
       },
       false},
  };
  for (const Case& c : cases) {
    eng::Object* panel = AddRect("Panel", {0, 0}, {600, 600});
    panel->AddComponent<eng::CanvasGroup>();
    eng::Object* row = AddRect("Row", {0, 0}, {600, 100}, panel);
    eng::Button* button = AddButton("Button", {10, 10}, {100, 50}, row);
    Frames(1);
    // The panel's group starts out allowing interaction, so a button that is off after the change
    // was turned off by that change.
    ASSERT_TRUE(button->IsInteractable()) << c.what;
    c.change(*panel, *row, *button->Owner(), *canvas_object);
    Frames(1);
    EXPECT_EQ(button->IsInteractable(), c.want) << c.what;
    auto* look = button->GetComponent<eng::Graphic>();
    // This compares both ways: the tint must be the normal colour when the button is interactable
    // and must differ from it when it is not. It therefore needs a disabled colour unlike the
    // normal one.
    EXPECT_EQ(look->tint == button->normal_colour, c.want) << c.what;
    // The canvas outlives the case. A group left on it that says no would make the next case's
    // button fail the assertion before its change.
    for (eng::CanvasGroup* g : canvas_object->GetComponents<eng::CanvasGroup>()) engine.DestroyNow(g);
    engine.DestroyNow(panel);
    engine.DestroyNow(button->Owner());
    // This object sits beside the panel under the canvas, so destroying the panel does not remove
    // it.
    if (eng::Object* other = engine.Find("Other")) engine.DestroyNow(other);
    Frames(1);
  }
}

TEST_F(UiFixture, TransparentGroupThatBlocksNothingLetsTheClickThrough) {
  eng::Button* under = AddButton("Under", {100, 100}, {300, 300});
  int under_clicks = 0;
  under->onClick.AddListener([&] { ++under_clicks; });
  // Drawn later (on top), covering it.
  eng::Button* over = AddButton("Over", {100, 100}, {300, 300});
  int over_clicks = 0;
  over->onClick.AddListener([&] { ++over_clicks; });
  auto* group = over->Owner()->AddComponent<eng::CanvasGroup>();
  Frames(1);

  Events().Tap(0, {200, 200});
  Frames(1);
  EXPECT_EQ(over_clicks, 1);
  EXPECT_EQ(under_clicks, 0);

  group->alpha = 0;  // invisible, but still blocking
  Events().Tap(0, {200, 200});
  Frames(1);
  EXPECT_EQ(over_clicks, 2);
  EXPECT_EQ(under_clicks, 0);

  // The alpha is still 0 from the step before, so this flag is the one difference between the tap
  // that was blocked and the one that passes through.
  group->blocks_raycasts = false;
  Events().Tap(0, {200, 200});
  Frames(1);
  // The upper button keeps its 2 clicks while the lower one gets its first: the tap goes to the
  // next button below and isn't delivered to both.
  EXPECT_EQ(over_clicks, 2);
  EXPECT_EQ(under_clicks, 1);
}

}  // namespace

namespace {

// Records what a drag handler receives.
class DragProbe : public eng::Component, public eng::DragHandler, public eng::PointerDownHandler {
 public:
  // One log for all the callbacks lets a single comparison check both their order and their
  // number.
  std::vector<std::string> calls;
  std::vector<eng::Vec2> deltas;
  void OnPointerDown(eng::PointerEventData&) override { calls.push_back("down"); }
  void OnBeginDrag(eng::PointerEventData&) override { calls.push_back("begin"); }
  void OnDrag(eng::PointerEventData& e) override {
    calls.push_back("drag");
    deltas.push_back(e.delta);
  }
  void OnEndDrag(eng::PointerEventData&) override { calls.push_back("end"); }
};

TEST_F(UiFixture, DragBeginsPastTheThresholdAndReportsDeltas) {
  eng::Object* o = AddRect("Pad", {0, 0}, {400, 400});
  o->AddComponent<eng::UiImage>();
  auto* probe = o->AddComponent<DragProbe>();
  Frames(1);
  Events().PointerDown(0, {100, 100});
  Events().PointerMove(0, {102, 100});  // under the 5-unit threshold
  // This is 10 units from the press, past the threshold, so the one move yields both the begin
  // call and the first drag call.
  Events().PointerMove(0, {110, 100});
  Events().PointerMove(0, {110, 130});
  Events().PointerUp(0, {110, 130});
  Frames(1);
  // The 2-unit move leaves no entry, and crossing the threshold adds one begin, not one per move.
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"down", "begin", "drag", "drag", "end"}));
  ASSERT_EQ(probe->deltas.size(), 2u);
  // The delta runs from the previous pointer position, not from the press: 110 - 102 = 8, although
  // the pointer is 10 units from where it went down.
  EXPECT_EQ(probe->deltas[0], (eng::Vec2{8, 0}));
  EXPECT_EQ(probe->deltas[1], (eng::Vec2{0, 30}));
  // Each finger is its own pointer.
  probe->calls.clear();
  Events().PointerDown(1, {50, 50});
  Events().PointerDown(2, {300, 300});
  Events().PointerMove(2, {320, 300});
  Events().PointerUp(1, {50, 50});
  Frames(1);
  EXPECT_TRUE(Events().IsPointerDown(2));
  EXPECT_FALSE(Events().IsPointerDown(1));
  EXPECT_TRUE(Events().PointerOverUi(2));
  // Pointer 1 never moved, so its release adds no end call. Pointer 2 moved 20 units and is still
  // held, so its drag has begun but not ended.
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"down", "down", "begin", "drag"}));
}

// Which graphic a button's look lands on, after the graphics around it change.
TEST_F(UiFixture, ButtonLooksThroughTheGraphicItHasNow) {
  struct Case {
    const char* what;
    // Changes the button's graphics; returns the one that must take the look.
    eng::Graphic* (*change)(eng::Button& button, eng::Object& elsewhere);
  } cases[] = {
      {"its first graphic", [](eng::Button& b, eng::Object&) { return b.GetComponent<eng::Graphic>(); }},
      {"one added after the first leaves the first",
       [](eng::Button& b, eng::Object&) {
         // Fetched before the label is added, so the pointer returned is surely the older graphic.
         eng::Graphic* first = b.GetComponent<eng::Graphic>();
         b.Owner()->AddComponent<eng::Label>();
         return first;
       }},
      {"the first destroyed: the one added after it",
       [](eng::Button& b, eng::Object&) -> eng::Graphic* {
         eng::Graphic* first = b.GetComponent<eng::Graphic>();
         eng::Label* next = b.Owner()->AddComponent<eng::Label>();
         // The label is already in place when the first graphic goes, so the next frame has a
         // graphic to find on the button's object.
         b.GetEngine().DestroyNow(first);
         return next;
       }},
      {"a target graphic set later",
       [](eng::Button& b, eng::Object& elsewhere) -> eng::Graphic* {
         auto* image = elsewhere.AddComponent<eng::UiImage>();
         // The button still has a graphic of its own, so this also shows that an explicit target
         // is preferred to it, even on another object.
         b.target_graphic = image;
         return image;
       }},
  };
  for (const Case& c : cases) {
    eng::Button* button = AddButton("Button", {10, 10}, {100, 50});
    eng::Object* elsewhere = AddRect("Elsewhere", {200, 10}, {100, 50});
    // Off for the whole case, so whichever graphic takes the look must end up with the disabled
    // colour and alpha.
    button->interactable = false;
    Frames(1);  // the look found once
    eng::Graphic* want = c.change(*button, *elsewhere);
    // The look is applied again in this frame. A graphic remembered from the first frame would be
    // the wrong one in the last two cases.
    Frames(1);
    ASSERT_NE(want, nullptr) << c.what;
    EXPECT_EQ(want->tint, button->disabled_colour) << c.what;
    EXPECT_EQ(want->tint_alpha, button->disabled_alpha) << c.what;
    engine.DestroyNow(button->Owner());
    engine.DestroyNow(elsewhere);
    Frames(1);
  }
}

TEST_F(UiFixture, ADragTakenByAScrollAreaCancelsTheButtonsClick) {
  eng::Object* view = AddRect("View", {0, 0}, {300, 300});
  view->AddComponent<eng::UiImage>();
  view->AddComponent<eng::Mask>();
  auto* scroll = view->AddComponent<eng::ScrollArea>();
  // The content is 300 units taller than the view, so its y can run from -300, with the top edges
  // level, to 0, with the bottom edges level.
  eng::Object* content = AddRect("Content", {0, -300}, {300, 600}, view);
  scroll->content = content->GetComponent<eng::RectTransform>();
  eng::Button* b = AddButton("Item", {50, 400}, {200, 100}, content);  // at canvas y 100..200
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  Frames(1);

  Events().Tap(0, {150, 150});
  Frames(1);
  EXPECT_EQ(clicks, 1);

  Events().PointerDown(0, {150, 150});
  Events().PointerMove(0, {150, 200});
  // The content has followed the pointer by 50, which puts the button at y 150 to 250. The release
  // is thus still over it, and it is the drag, not a miss, that withholds the click.
  Events().PointerUp(0, {150, 200});
  Frames(1);
  EXPECT_EQ(clicks, 1) << "a drag is no click";
  EXPECT_FALSE(b->IsPressed());
  // The content moves by the pointer's travel: -300 + 50 = -250.
  EXPECT_FLOAT_EQ(content->GetComponent<eng::RectTransform>()->anchored_position.y, -250);
  // Kept in bounds: the content's bottom stops at the view's.
  scroll->ScrollBy({0, 1000});
  EXPECT_FLOAT_EQ(content->GetComponent<eng::RectTransform>()->Rect().y, 0);
  EXPECT_FLOAT_EQ(scroll->VerticalPosition01(), 1);
  // Position 0 is the top of the content and 1 the bottom: here the content's upper edge, at y
  // 300, meets the view's.
  scroll->SetVerticalPosition01(0);
  EXPECT_FLOAT_EQ(content->GetComponent<eng::RectTransform>()->Rect().Max().y, 300);
  // The wheel: turned down over the view, the content moves up.
  Events().Scroll({150, 150}, {0, -40});
  Frames(1);
  // A wheel delta of -40 moves the content by +40: its top edge goes from 300 to 340.
  EXPECT_FLOAT_EQ(content->GetComponent<eng::RectTransform>()->Rect().Max().y, 340);
  Events().Scroll({900, 600}, {0, -40});  // not over it: nothing
  Frames(1);
  EXPECT_FLOAT_EQ(content->GetComponent<eng::RectTransform>()->Rect().Max().y, 340);
}

TEST_F(UiFixture, SliderFollowsThePointerAndPlacesItsFill) {
  eng::Object* o = AddRect("Slider", {100, 100}, {400, 40});
  o->AddComponent<eng::UiImage>();
  auto* slider = o->AddComponent<eng::Slider>();
  // The fill has no size of its own, so the widths checked below come from the slider placing it.
  eng::Object* fill = AddRect("Fill", {0, 0}, {0, 0}, o);
  auto* fill_rt = fill->GetComponent<eng::RectTransform>();
  fill_rt->anchor_max = {0, 1};
  slider->fill_rect = fill_rt;
  std::vector<float> changes;
  slider->onValueChanged.Add([&](float v) { changes.push_back(v); });
  Frames(1);
  Events().PointerDown(0, {200, 120});
  Events().PointerMove(0, {400, 120});
  Events().PointerMove(0, {900, 120});  // past the end: clamped
  Events().PointerUp(0, {900, 120});
  Frames(1);
  EXPECT_FLOAT_EQ(slider->Value(), 1);
  // The number of notifications is left open; only the first value and a minimum count are fixed.
  ASSERT_GE(changes.size(), 2u);
  // The press alone sets the value, before any move: (200 - 100) / 400 = 0.25.
  EXPECT_FLOAT_EQ(changes[0], 0.25f);
  EXPECT_FLOAT_EQ(fill_rt->Rect().width, 400);
  slider->SetValue(0.5f);
  // No frame runs after SetValue, so the fill must already be right when read: 0.5 of 400 is 200.
  EXPECT_FLOAT_EQ(fill_rt->Rect().width, 200);
  slider->SetValue(-3);
  EXPECT_FLOAT_EQ(slider->Value(), 0);
}

TEST_F(UiFixture, InputFieldTakesKeysTextAndCompositionUntilEditingEnds) {
  eng::Object* o = AddRect("Field", {100, 100}, {400, 60});
  o->AddComponent<eng::UiImage>();
  auto* field = o->AddComponent<eng::InputField>();
  eng::Object* text = AddRect("Text", {0, 0}, {400, 60}, o);
  field->text_label = text->AddComponent<eng::Label>();
  // The limit counts characters, not bytes: the Chinese characters used here take three bytes each
  // in UTF-8.
  field->character_limit = 6;
  std::vector<std::string> ended;
  field->onEndEdit.Add([&](const std::string& t) { ended.push_back(t); });
  Frames(1);
  EXPECT_FALSE(Events().WantsTextInput());

  Events().Tap(0, {150, 120});
  Frames(1);
  ASSERT_TRUE(field->IsEditing());
  EXPECT_TRUE(Events().WantsTextInput());
  Events().TextInput("体力");
  Events().TextComposition("ni");  // an input method composing
  Frames(1);
  EXPECT_EQ(field->Text(), "体力");
  // Text still being composed shows in the label but is not yet part of the field's value.
  EXPECT_NE(field->text_label->Text().find("ni"), std::string::npos);
  Events().TextInput("你好");
  // The caret stood after 好; one step left puts it between 你 and 好, so the backspace takes 你.
  Events().Key(eng::UiKey::Left);
  Events().Key(eng::UiKey::Backspace);  // removes 你
  Events().TextInput("ab\ncdef");       // one line; cut at the limit
  Frames(1);
  // Three characters were left, which gives room for three more: the line break is dropped, a, b
  // and c go in before 好, and d, e and f are cut.
  EXPECT_EQ(field->Text(), "体力abc好");
  EXPECT_TRUE(field->Composition().empty());
  Events().Key(eng::UiKey::Home);
  // Shift keeps the start of the selection at 0 while the caret goes to 1, which selects 体.
  Events().Key(eng::UiKey::Right, /*shift=*/true);
  Frames(1);
  // The caret and the selection: drawn rectangles under the label, over the first character.
  eng::Object* selection = text->FindChild("Selection");
  eng::Object* caret = text->FindChild("Caret");
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(caret, nullptr);
  EXPECT_TRUE(selection->ActiveSelf());
  const std::vector<eng::UiRect> cells = field->text_label->CharacterCells();
  ASSERT_EQ(cells.size(), 7u);  // six characters and the end
  const eng::UiRect sel = selection->GetComponent<eng::RectTransform>()->Rect();
  EXPECT_FLOAT_EQ(sel.x, cells[0].x);
  EXPECT_FLOAT_EQ(sel.width, cells[0].width);
  // The caret stands at the left edge of the cell after the selected character, since the
  // selection was extended rightwards.
  EXPECT_FLOAT_EQ(caret->GetComponent<eng::RectTransform>()->Rect().x, cells[1].x);
  // Typing replaces the selection. The field is at its limit of six, but 体 is removed as 能 goes
  // in, so the new character fits.
  Events().TextInput("能");
  Events().Key(eng::UiKey::Enter);
  Frames(1);
  EXPECT_EQ(field->Text(), "能力abc好");
  EXPECT_FALSE(field->IsEditing());
  EXPECT_EQ(ended, (std::vector<std::string>{"能力abc好"}));
  EXPECT_EQ(field->text_label->Text(), "能力abc好");
  EXPECT_FALSE(caret->ActiveSelf());
  EXPECT_FALSE(selection->ActiveSelf());

  // A press elsewhere deselects: editing ends once.
  Events().Tap(0, {150, 120});
  Events().Tap(0, {900, 600});
  Frames(1);
  // Nothing was typed in this second round, yet the end of editing is still reported, once.
  EXPECT_EQ(ended.size(), 2u);
  EXPECT_EQ(Events().Selected(), nullptr);
}

}  // namespace
