// The treasure chests: the 70 % threshold, the per-frame drain, taps drawn
// from the engine's seedable random, the chest window's pause, and the
// stand-alone chest's own gate question.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/message.h"
#include "engine/ui/canvas.h"
#include "game/economy/Treasure.h"
#include "game/shell/ads/ADSDK.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

class TreasureTest : public EconomyFixture {
 protected:
  // A chest of type T laid out as the prefab has it, with a bar `bar_width`
  // wide, started by one frame.
  template <class T>
  T* Chest(float bar_width = 200) {
    // Start-up callbacks wait for the end of the batch, so the chest finds its bar, fill and
    // button by name with their rectangles already set.
    engine.BeginBatch();
    eng::Object* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    eng::Object* root = engine.CreateObject("Chest", canvas);
    Rect(root, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    eng::Object* slider = engine.CreateObject("Slider", root);
    Rect(slider, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {bar_width, 40});
    slider->AddComponent<eng::UiImage>();
    eng::Object* fill = engine.CreateObject("Fill", slider);
    // Both x anchors and the pivot sit on the bar's left edge, so the size's x is the fill's whole
    // width and it grows to the right from 0.
    Rect(fill, {0, 0}, {0, 1}, {0, 0.5f}, {0, 0});
    fill->AddComponent<eng::UiImage>();
    eng::Object* open = engine.CreateObject("open", root);
    Rect(open, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 80});
    open->AddComponent<eng::UiImage>();
    open->AddComponent<eng::Button>();
    T* chest = root->AddComponent<T>();
    engine.EndBatch();
    Frames(1);
    return chest;
  }
  static void Rect(eng::Object* o, eng::Vec2 amin, eng::Vec2 amax, eng::Vec2 pivot, eng::Vec2 size) {
    auto* r = o->AddComponent<eng::RectTransform>();
    r->anchor_min = amin;
    r->anchor_max = amax;
    r->pivot = pivot;
    r->size = size;
  }
  static void Tap(TreasureChest* c) { c->open->Click(); }
};

TEST_F(TreasureTest, ATapOpensOnlyWhenItFindsTheFillAtSeventyPercent) {
  // The bar is 200 wide, so the threshold is 140. 139.9 stays shut, 140 itself opens, and so does
  // 400, which is wider than the bar.
  struct Row {
    float fill;
    bool opens;
  } rows[] = {{0, false}, {139, false}, {139.9f, false}, {140, true}, {190, true}, {400, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fill);
    TreasureWindow* chest = Chest<TreasureWindow>();
    ASSERT_FLOAT_EQ(chest->maxWidth, 140);
    EXPECT_EQ(chest->FillWidth(), 0);
    eng::LogCapture log;
    chest->SetFillWidth(row.fill);
    // No frame runs between setting the fill and the tap, so the drain cannot pull 140 under the
    // threshold first.
    Tap(chest);
    // Opening hides the window; a tap that falls short leaves it active and only adds to the fill.
    EXPECT_EQ(chest->Owner()->ActiveSelf(), !row.opens);
    EXPECT_EQ(log.Has(eng::LogLevel::Info, "激励视频"), row.opens);
    if (row.opens) {
      EXPECT_EQ(chest->FillWidth(), 0);
    } else {
      // A failed tap adds a random whole step of 40 to 59, so an empty bar ends between 40 and 59.
      EXPECT_GE(chest->FillWidth(), row.fill + 40);  // not capped at the bar's width
      EXPECT_LE(chest->FillWidth(), row.fill + 59);
    }
    // Destroying the canvas removes the whole tree, including a window that is already hidden, so
    // the next row starts with one chest again.
    engine.DestroyNow(chest->Owner()->Parent());
  }
}

TEST_F(TreasureTest, TheFillDrainsEveryFrameAlsoWhilePausedAndStopsAtOrBelowZero) {
  TreasureWindow* chest = Chest<TreasureWindow>();
  ASSERT_EQ(TimeScale(), 0.0f);  // the window holds the match
  chest->SetFillWidth(1.0f);
  Frames(2);
  // Each frame takes 0.15 whatever the time scale: 1.0 - 2 * 0.15 = 0.7.
  EXPECT_NEAR(chest->FillWidth(), 0.7f, 1e-5f);
  chest->SetFillWidth(0.1f);
  Frames(1);
  // The drain is subtracted whole while the fill is above zero, so 0.1 - 0.15 leaves -0.05. It is
  // not clamped to zero, and the next frames leave it alone.
  EXPECT_NEAR(chest->FillWidth(), -0.05f, 1e-5f);
  Frames(3);
  EXPECT_NEAR(chest->FillWidth(), -0.05f, 1e-5f);
}

TEST_F(TreasureTest, TapsVaryAndRepeatUnderTheSameSeed) {
  auto taps = [&](std::uint32_t seed) {
    // A bar this wide puts the threshold at 700000, while 30 taps add at most 30 * 59 = 1770.
    TreasureWindow* chest = Chest<TreasureWindow>(1e6f);  // never opens
    // Seeding comes after the chest has started, so anything drawn from the generator before this
    // point cannot shift the sequence.
    engine.GetRandom().Seed(seed);
    std::vector<int> steps;
    for (int i = 0; i < 30; ++i) {
      const float before = chest->FillWidth();
      Tap(chest);
      // The steps are whole numbers but pass through float widths; adding 0.5 before the cast
      // rounds to the nearest one instead of cutting 46.999 down to 46.
      steps.push_back(static_cast<int>(chest->FillWidth() - before + 0.5f));
    }
    engine.DestroyNow(chest->Owner()->Parent());
    return steps;
  };
  const std::vector<int> a = taps(7);
  std::set<int> distinct(a.begin(), a.end());
  EXPECT_GT(distinct.size(), 5u);
  EXPECT_GE(*distinct.begin(), 40);
  EXPECT_LE(*distinct.rbegin(), 59);
  // A new chest under the same seed must repeat all 30 steps in order, so the taps may draw on no
  // other source of randomness.
  EXPECT_EQ(taps(7), a);
  EXPECT_NE(taps(8), a);
}

TEST_F(TreasureTest, TheWindowPausesTheMatchUntilItIsClosed) {
  TreasureWindow* chest = Chest<TreasureWindow>();
  EXPECT_EQ(TimeScale(), 0.0f);
  // The operation is found by its name as text, so renaming the handler breaks the button without
  // a compile error.
  EXPECT_EQ(eng::SendMessage(*chest->Owner(), "CloseTreasure"), 1);  // the close button's operation
  EXPECT_FALSE(chest->Owner()->ActiveSelf());
  EXPECT_EQ(TimeScale(), 1.0f);
}

TEST_F(TreasureTest, AChestWithoutItsPartsSaysSoAndDoesNothing) {
  eng::LogCapture log;
  engine.BeginBatch();
  TreasureWindow* chest = engine.CreateObject("Chest")->AddComponent<TreasureWindow>();
  engine.EndBatch();
  Frames(2);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "needs an image \"Slider\""));
  // A chest that lacks its parts must leave the clock running, since it has no button with which
  // to end a pause.
  EXPECT_EQ(TimeScale(), 1.0f);
  EXPECT_EQ(chest->FillWidth(), 0);
}

TEST_F(TreasureTest, TheStandAloneChestAsksTheGateAndOpensWithoutAVideo) {
  {
    eng::LogCapture log;
    Treasure* chest = Chest<Treasure>();  // no gate at all
    EXPECT_TRUE(log.Has(eng::LogLevel::Info, "宝箱显示失败"));
    EXPECT_FALSE(chest->Owner()->ActiveSelf());
  }
  // This comes after the block above because it brings in the advert gate, which the first chest
  // must not find.
  StartMenu();
  struct Row {
    bool has_treasure;
    bool shown;
  } rows[] = {{false, false}, {true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.has_treasure);
    // The chest asks the gate while it starts, so the answer has to be set before the chest is
    // made.
    Vornak::ADParam::ADSDK::HasTreasure = row.has_treasure;
    eng::LogCapture log;
    Treasure* chest = Chest<Treasure>();
    EXPECT_EQ(chest->Owner()->ActiveSelf(), row.shown);
    EXPECT_EQ(log.Has(eng::LogLevel::Info, "宝箱显示失败"), !row.shown);
    EXPECT_EQ(TimeScale(), 1.0f);  // it does not pause
    // A refused chest has hidden itself, so there is nothing left to tap.
    if (!row.shown) continue;
    const int videos = VideoRequests();
    const int power = ResourceMgr::Instance().Power();
    chest->SetFillWidth(140);
    Tap(chest);
    // One frame passes so that a video request made by the tap would have reached the host before
    // the count is compared.
    Frames(1);
    EXPECT_FALSE(chest->Owner()->ActiveSelf());
    EXPECT_TRUE(log.Has(eng::LogLevel::Info, "激励视频"));
    EXPECT_EQ(VideoRequests(), videos);
    // Opening this chest writes the log line but asks for no video and grants no power.
    EXPECT_EQ(ResourceMgr::Instance().Power(), power);
  }
}

}  // namespace
