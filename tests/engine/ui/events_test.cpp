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
    clicks_a = clicks_b = 0;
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
  a->Owner()->AddComponent<eng::CanvasGroup>()->interactable = false;
  Events().Tap(0, {150, 150});
  Frames(1);
  EXPECT_EQ(clicks, 0);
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

  group->blocks_raycasts = false;
  Events().Tap(0, {200, 200});
  Frames(1);
  EXPECT_EQ(over_clicks, 2);
  EXPECT_EQ(under_clicks, 1);
}

}  // namespace
