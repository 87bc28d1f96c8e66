// The prompt box: its button table, its fade on real time, reuse of boxes, bad assets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "game/ui/PromptManager.h"
#include "tests/support/game_fixture.h"

namespace {

// Fills prompt boxes through the static PromptManager in the menu scene, presses their buttons or
// lets them fade, and checks callbacks, visibility and the manager's queue. The queue and the
// title dictionary are static and outlive each engine, so they are reset before the scene loads
// and again at the end. Hiding a box takes effect up to a frame later, which is why frames run
// between a click and the check. The last tests swap the asset directory for a temporary one
// holding a broken prompt or none.
class PromptTest : public GameFixture {
 protected:
  PromptTest() {
    PromptManager::ResetForTests();
    // EXPECT, because gtest's fatal assertions return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(engine.Scenes().LoadNow(1));  // the main menu: it has the "PromptParent"
  }
  // This body runs before the base fixture's members are destroyed, so the engine still exists
  // during the reset.
  ~PromptTest() override { PromptManager::ResetForTests(); }

  // The most recently queued box, or null when the queue is empty, as it is after a hidden box was
  // reused under a new title.
  PromptWnd* Last() { return PromptManager::promptQueue.empty() ? nullptr : PromptManager::promptQueue.back().Get(); }
  static bool Shown(PromptWnd* w) { return w && w->Owner()->ActiveSelf(); }
};

TEST_F(PromptTest, ButtonBehaviourTable) {
  // Confirm runs the confirm callback in every row, but only isLogin puts callBack before it and
  // closes the box. Cancel closes the box only when no fade-end callback was given; otherwise it
  // runs that callback and leaves the box open.
  struct Row {
    const char* what;
    bool isLogin;
    bool fade_end;
    std::vector<std::string> confirm_calls;
    bool confirm_closes;
    std::vector<std::string> cancel_calls;
    bool cancel_closes;
  } rows[] = {
      {"isLogin, no fade end", true, false, {"callBack", "confirm"}, true, {}, true},
      {"not isLogin, no fade end", false, false, {"confirm"}, false, {}, true},
      {"isLogin, fade end", true, true, {"callBack", "confirm"}, true, {"fadeEnd"}, false},
      {"not isLogin, fade end", false, true, {"confirm"}, false, {"fadeEnd"}, false},
  };
  for (const Row& row : rows) {
    for (bool press_confirm : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (press_confirm ? ": confirm" : ": cancel"));
      std::vector<std::string> calls;
      // Left empty, this stands for a prompt with no fade-end callback.
      eng::Action fade_end;
      if (row.fade_end) fade_end = [&] { calls.push_back("fadeEnd"); };
      PromptManager::SetPrompt("体力不足", "是否观看广告\n增加 1 点体力值", true, [&] { calls.push_back("callBack"); },
                               [&] { calls.push_back("confirm"); }, fade_end, row.isLogin);
      PromptWnd* w = PromptManager::PromptWndDict["体力不足"].Get();
      ASSERT_TRUE(Shown(w));
      EXPECT_FALSE(w->closeBtn->Owner()->ActiveSelf());
      EXPECT_TRUE(w->ConfirmBtn->Owner()->ActiveSelf());
      EXPECT_TRUE(w->CancleBtn->Owner()->ActiveSelf());
      Frames(1);

      (press_confirm ? w->ConfirmBtn : w->CancleBtn)->Click();
      EXPECT_EQ(calls, press_confirm ? row.confirm_calls : row.cancel_calls);
      const bool closes = press_confirm ? row.confirm_closes : row.cancel_closes;
      Frames(2);  // hidden at the latest one frame after the click
      EXPECT_EQ(Shown(w), !closes);
      // The close button behaves as cancel.
      if (!press_confirm && Shown(w)) {
        calls.clear();
        w->closeBtn->Click();
        EXPECT_EQ(calls, row.cancel_calls);
      }
      if (Shown(w)) {
        // Boxes that their buttons leave open are closed by hand, so the next round starts with a
        // hidden one.
        w->ClosePromptWnd();
        Frames(2);
      }
      ASSERT_FALSE(Shown(w));
    }
  }
}

TEST_F(PromptTest, ButtonsThatTheFileWiredSurviveRefills) {
  PromptManager::SetPrompt("提示", "a", true);
  PromptWnd* w = Last();
  ASSERT_NE(w, nullptr);
  // The name matches no operation, which does no harm as the button is not clicked. Only the count
  // matters: the refill may replace the handlers set from code, but must neither drop nor double
  // this one.
  w->ConfirmBtn->onClick.AddPersistentCall(w->Owner(), "NoSuchOperation");
  PromptManager::SetPrompt("提示", "b", true);
  EXPECT_EQ(w->ConfirmBtn->onClick.PersistentCallCount(), 1u);
}

TEST_F(PromptTest, ClickingThroughThePointerPathRunsTheHandlers) {
  int confirmed = 0;
  PromptManager::SetPrompt("体力不足", "x", true, {}, [&] { ++confirmed; });
  Frames(1);
  PromptWnd* w = Last();
  const eng::UiRect r = w->ConfirmBtn->GetComponent<eng::RectTransform>()->Rect();
  // Other tests call Click on the button itself; this tap must find the button by its position
  // through the UI's event system.
  eng::UiSystem::Of(engine).Events().Tap(0, r.Center());
  Frames(1);
  EXPECT_EQ(confirmed, 1);
}

TEST_F(PromptTest, FadeRunsOnRealTimeAtTimeScaleZero) {
  // With scaled time the wait would never end; the fade must still finish.
  engine.GetClock().SetTimeScale(0);
  int fade_end = 0;
  PromptManager::SetPrompt("提示", "only a text", false, {}, {}, [&] { ++fade_end; });
  PromptWnd* w = Last();
  ASSERT_TRUE(Shown(w));
  EXPECT_FALSE(w->ConfirmBtn->Owner()->ActiveSelf());
  EXPECT_TRUE(w->isFading);

  // 1.5 s of real time (90 frames of 1/60 s) at full alpha.
  int frames = 0;
  // The cap of 200 frames turns a fade that never starts into a failed check instead of an endless
  // loop.
  while (w->thisGroup->alpha == 1.0f && frames < 200) {
    Frames(1);
    ++frames;
  }
  EXPECT_NEAR(frames, 90, 1);
  // Then 18 frames of falling alpha to just under 0.1, the end callback in the next.
  int falling = 1;
  float last = w->thisGroup->alpha;
  while (fade_end == 0 && falling < 40) {
    Frames(1);
    // The frame that runs the end callback does not lower alpha, so it is not counted. Going from
    // 1 to just under 0.1 in 18 frames is about 0.05 a frame.
    if (w->thisGroup->alpha < last) ++falling;
    last = w->thisGroup->alpha;
  }
  EXPECT_EQ(falling, 18);
  EXPECT_LE(w->thisGroup->alpha, 0.1f);
  EXPECT_GT(w->thisGroup->alpha, 0.09f);
  EXPECT_EQ(fade_end, 1);
  EXPECT_FALSE(w->isFading);
  Frames(1);
  EXPECT_FALSE(Shown(w));
  // The extra frame hides the box but must not run the callback a second time.
  EXPECT_EQ(fade_end, 1);
}

TEST_F(PromptTest, HiddenHeadIsReusedUnderANewTitle) {
  PromptManager::SetPrompt("增加体力", "a", true);
  PromptWnd* first = Last();
  first->CancleBtn->Click();
  Frames(2);
  ASSERT_FALSE(Shown(first));

  // The hidden box at the head of the queue is refilled under the new title. It gets no dictionary
  // entry for that title and leaves the queue, so Last() would give null here and the test keeps
  // its own pointer.
  PromptManager::SetPrompt("增加金币", "b", true);
  EXPECT_TRUE(Shown(first));
  EXPECT_EQ(first->titleText->Text(), "增加金币");
  EXPECT_EQ(PromptManager::PromptWndDict.count("增加金币"), 0u);
  EXPECT_TRUE(PromptManager::promptQueue.empty());  // taken out, not put back
}

TEST_F(PromptTest, SameTitleRefillsTheShownBox) {
  int first_confirm = 0, second_confirm = 0;
  PromptManager::SetPrompt("提示", "one", true, {}, [&] { ++first_confirm; });
  PromptWnd* w = Last();
  // Lowered by hand to show that a refill restores full alpha.
  w->thisGroup->alpha = 0.4f;
  PromptManager::SetPrompt("提示", "two", true, {}, [&] { ++second_confirm; });
  EXPECT_EQ(Last(), w);
  EXPECT_EQ(PromptManager::promptQueue.size(), 1u);
  EXPECT_EQ(w->contentText->Text(), "two");
  EXPECT_EQ(w->thisGroup->alpha, 1.0f);
  w->ConfirmBtn->Click();
  // The refill replaced the first handler; had it been added to, both counters would be 1.
  EXPECT_EQ(first_confirm, 0);
  EXPECT_EQ(second_confirm, 1);
}

TEST_F(PromptTest, RefillDoesNotStopAFadeUnderWay) {
  PromptManager::SetPrompt("提示", "fading", false);
  PromptWnd* w = Last();
  Frames(95);  // past the 1.5 s wait: fading
  ASSERT_LT(w->thisGroup->alpha, 1.0f);
  PromptManager::SetPrompt("提示", "again", true);  // shown: reused by its title
  // The refill sets alpha back to 1, but the running fade goes on and lowers it again in the next
  // frame.
  EXPECT_EQ(w->thisGroup->alpha, 1.0f);
  Frames(1);
  EXPECT_LT(w->thisGroup->alpha, 1.0f);  // still fading
}

// ClosePrompt is tried with no box at all, with one shown, and with one already hidden; just the
// middle call has something to do.
TEST_F(PromptTest, ClosePromptWithNothingShownDoesNothing) {
  PromptManager::ClosePrompt();
  PromptManager::SetPrompt("提示", "x", true);
  PromptWnd* w = Last();
  PromptManager::ClosePrompt();
  Frames(2);
  EXPECT_FALSE(Shown(w));
  PromptManager::ClosePrompt();
  Frames(2);
  EXPECT_FALSE(Shown(w));
}

TEST_F(PromptTest, NoParentLogsAndShowsNothing) {
  eng::Object* parent = engine.FindWithTag("PromptParent");
  ASSERT_NE(parent, nullptr);
  // Destroyed at once, so the tag lookup finds no parent when the prompt is requested.
  engine.DestroyNow(parent);
  eng::LogCapture log;
  PromptManager::SetPrompt("提示", "x");
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "没有获取到 Prompt 预制体"));
  EXPECT_TRUE(PromptManager::promptQueue.empty());
}

TEST_F(PromptTest, ANewSceneGivesANewParentAndDropsTheOldBoxes) {
  PromptManager::SetPrompt("提示", "menu", true);
  ASSERT_TRUE(engine.Scenes().LoadNow(1));  // the scene again: the old parent and its box are gone
  PromptManager::SetPrompt("提示", "menu again", true);
  PromptWnd* w = Last();
  ASSERT_TRUE(Shown(w));
  EXPECT_EQ(w->Owner()->Parent(), engine.FindWithTag("PromptParent"));
  // The box of the earlier scene must not stay queued: with it the size would be 2.
  EXPECT_EQ(PromptManager::promptQueue.size(), 1u);
}

// A copy of the project's assets with a broken prompt asset.
class BrokenPromptAsset : public PromptTest {
 protected:
  void UseAsset(const std::string& json) {
    namespace fs = std::filesystem;
    // The test's name is part of the path, so tests with different names do not write to the same
    // directory.
    dir = fs::temp_directory_path() / ("prompt_assets_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run may have left there.
    fs::remove_all(dir);
    fs::create_directories(dir / "resources/UI/Wnd");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the engine looks for it. The directories must exist first, since ofstream does not create
    // them.
    std::ofstream(dir / "resources/UI/Wnd/PromptWnd.json") << json;
    // Switched only now: the base fixture has already loaded the menu from the project's own
    // assets.
    engine.GetResources().SetAssetsDir(dir.string());
  }
  ~BrokenPromptAsset() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(BrokenPromptAsset, LackingAPartIsOneErrorAndNoWindow) {
  struct Case {
    const char* what;
    std::string json;
    const char* missing;
  } cases[] = {
      {"no labels or buttons",
       R"({"objects": [{"name": "P", "components": [{"type": "CanvasGroup"}, {"type": "PromptWnd"}]}]})",
       "the label titleText"},
      {"no PromptWnd", R"({"objects": [{"name": "P", "components": [{"type": "CanvasGroup"}]}]})",
       "a PromptWnd component on its root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the previous case's state, so each case starts with an empty queue.
    PromptManager::ResetForTests();
    UseAsset(c.json);
    eng::LogCapture log;
    const std::size_t objects = engine.ObjectCount();
    PromptManager::SetPrompt("提示", "x", true);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "\"UI/Wnd/PromptWnd\" lacks"));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.missing));
    // With exactly one error logged, the two texts above must both come from that single line.
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(PromptManager::promptQueue.empty());
    Frames(1);
    // Whatever was created from the broken asset must be gone after one frame, leaving the object
    // count as it was.
    EXPECT_EQ(engine.ObjectCount(), objects);
  }
}

TEST_F(BrokenPromptAsset, MissingAssetIsTheFixedError) {
  UseAsset("");
  // UseAsset builds the directories and an empty file; removing the file leaves a valid asset
  // directory that lacks just the prompt. The error text is the same as for a missing parent.
  std::filesystem::remove(dir / "resources/UI/Wnd/PromptWnd.json");
  eng::LogCapture log;
  PromptManager::SetPrompt("提示", "x");
  EXPECT_TRUE(log.Has(eng::LogLevel::Error, "没有获取到 Prompt 预制体"));
}

}  // namespace
