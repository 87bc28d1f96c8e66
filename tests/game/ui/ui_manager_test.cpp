// The window registry and the loading window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/async.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "game/ui/LoadingUI.h"
#include "game/ui/UIManager.h"
#include "tests/support/game_fixture.h"

namespace {

// A window type for the registry tests.
class TestWnd : public UIBase {};

// Each test starts with scene 1 loaded. The base fixture's constructor runs first, so the game
// types are registered and the build list is read before the load here asks for an index.
class UIManagerTest : public GameFixture {
 protected:
  // The load is checked with EXPECT because gtest's ASSERT macros return from the function, which
  // a constructor does not allow.
  UIManagerTest() {
    EXPECT_TRUE(engine.Scenes().LoadNow(1));  // the main menu: "CanvasUI" and the manager
    manager = UIManager::Instance.Get();
  }
  // Borrowed from the engine, never deleted here. It stays usable when a test loads a scene again,
  // because the manager's object is kept across loads.
  UIManager* manager = nullptr;
};

TEST_F(UIManagerTest, TheMenuSceneCarriesTheManagerOverTheCanvas) {
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->canvasTf.Get(), engine.Find("CanvasUI"));
  EXPECT_TRUE(manager->Owner()->KeptAcrossLoads());
  // A second manager destroys itself.
  eng::Object* other = engine.CreateObject("UIManager2");
  other->AddComponent<UIManager>();
  // The reference is taken before the frame runs, while the object still exists. Afterwards the
  // raw pointer must not be touched, whereas the reference simply tests false.
  eng::Ref<eng::Object> other_ref = other;
  Frames(1);
  EXPECT_FALSE(other_ref);
  EXPECT_EQ(UIManager::Instance.Get(), manager);
}

TEST_F(UIManagerTest, ShowingTwiceMakesOneWindowAndRaisesOnShowTheSecondTime) {
  int callbacks = 0, shows = 0;
  // The first argument picks the asset and the registry key, the template type picks the
  // component. -1 means no scene to load. The callback runs on both calls, hence the final count
  // of 2.
  UIBase* first = manager->ShowUI<TestWnd>("LoadingUI", -1, [&] { ++callbacks; });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner()->Name(), "LoadingUI");
  EXPECT_EQ(first->Owner()->Parent(), engine.Find("CanvasUI"));
  // Added only after the first show, so the count of 1 at the end comes from the second call
  // alone.
  first->OnShow.Add([&] { ++shows; });
  // Something else on top, then the window again: it moves to the top.
  eng::Object* other = engine.CreateObject("Other", engine.Find("CanvasUI"));
  // Hiding keeps the window registered, so the next show has to reactivate this same instance
  // instead of building another.
  first->Hide();
  UIBase* second = manager->ShowUI<TestWnd>("LoadingUI", -1, [&] { ++callbacks; });
  EXPECT_EQ(second, first);
  EXPECT_EQ(manager->RegisteredCount(), 1u);
  EXPECT_TRUE(first->Owner()->ActiveSelf());
  // "Other" was created later and so sat after the window. A higher sibling index now proves that
  // the second show moved the window behind it in child order.
  EXPECT_GT(first->Owner()->SiblingIndex(), other->SiblingIndex());
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(callbacks, 2);
}

TEST_F(UIManagerTest, FindHideCloseAndActiveWindows) {
  UIBase* a = manager->ShowUI<TestWnd>("LoadingUI");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(manager->Find("LoadingUI"), a);
  EXPECT_EQ(manager->Find("loadingui"), nullptr);  // exact name
  EXPECT_EQ(manager->GetUI<TestWnd>("LoadingUI"), a);
  // The registered component is a TestWnd, which is no LoadingUI, so the typed lookup gives null
  // even though the name matches.
  EXPECT_EQ(manager->GetUI<LoadingUI>("LoadingUI"), nullptr);
  EXPECT_EQ(manager->GetUI<TestWnd>("Nope"), nullptr);
  // Hiding or closing an unknown name must be harmless.
  manager->HideUI("Nope");
  manager->CloseUI("Nope");

  // Active means the window's own flag, whatever its parents'.
  eng::Object* canvas = engine.Find("CanvasUI");
  canvas->SetActive(false);
  EXPECT_EQ(manager->GetActiveUIs(), std::vector<UIBase*>{a});
  manager->HideUI("LoadingUI");
  EXPECT_TRUE(manager->GetActiveUIs().empty());
  canvas->SetActive(true);

  manager->ShowExclusiveUI<TestWnd>("LoadingUI");  // nothing exclusive: a plain show
  EXPECT_EQ(manager->GetActiveUIs().size(), 1u);

  // Closing takes the window out of the registry at once, but its object is looked for under the
  // canvas only after a frame has run.
  a->Close();
  EXPECT_EQ(manager->Find("LoadingUI"), nullptr);
  Frames(1);
  EXPECT_EQ(engine.Find("CanvasUI")->FindChild("LoadingUI"), nullptr);

  manager->CloseAllUI();  // empty: nothing happens
  manager->ShowUI<TestWnd>("LoadingUI");
  manager->CloseAllUI();
  EXPECT_EQ(manager->Find("LoadingUI"), nullptr);
  EXPECT_EQ(manager->RegisteredCount(), 0u);
}

TEST_F(UIManagerTest, MissingAssetRegistersNothing) {
  eng::LogCapture log;
  EXPECT_EQ(manager->ShowUI<TestWnd>("NoSuchWindow"), nullptr);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "\"UI/NoSuchWindow\""));
  // Exactly one error: the failure must not be logged again further up the call.
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_EQ(manager->RegisteredCount(), 0u);
}

TEST_F(UIManagerTest, RegisterFindsDescendantsAndRefusesUnknownPaths) {
  UIBase* w = manager->ShowUI<TestWnd>("LoadingUI");
  // The path is relative to the window's own object, with child names joined by slashes.
  UIEventTrigger* t = w->Register("Background/Slider");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(w->Register("Background/Slider"), t);  // the same trigger again
  eng::LogCapture log;
  EXPECT_EQ(w->Register("Background/Nothing"), nullptr);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Background/Nothing"));

  // A click on the slider reaches the trigger.
  eng::Object* clicked = nullptr;
  t->onClick = [&](eng::Object* o, eng::PointerEventData&) { clicked = o; };
  Frames(1);
  const eng::UiRect r = t->Owner()->GetComponent<eng::RectTransform>()->Rect();
  eng::UiSystem::Of(engine).Events().Tap(0, r.Center());
  Frames(1);
  EXPECT_EQ(clicked, t->Owner());
}

TEST_F(UIManagerTest, RegistryOutlivesItsScene) {
  ASSERT_NE(manager->ShowUI<TestWnd>("LoadingUI"), nullptr);
  ASSERT_TRUE(engine.Scenes().LoadNow(1));  // the canvas and the window go with the old scene
  EXPECT_EQ(UIManager::Instance.Get(), manager);
  // The window died with the old canvas, so the lookup must give null and not a stale pointer. The
  // two calls on all windows below must likewise cope with the vanished entry.
  EXPECT_EQ(manager->Find("LoadingUI"), nullptr);
  EXPECT_EQ(manager->RegisteredCount(), 0u);
  manager->HideAllUI();
  manager->CloseAllUI();
  // A new window goes under the new scene's canvas.
  UIBase* w = manager->ShowUI<TestWnd>("LoadingUI");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Owner()->Parent(), engine.Find("CanvasUI"));
}

// An operation whose progress the test sets.
class FakeLoad : public eng::AsyncOperation {
 public:
  void Set(float p) { SetProgress(p); }
  void Done() { Finish(); }
};

TEST_F(UIManagerTest, LoadingWindowShowsProgressAndHidesAtNineTenths) {
  auto* w = dynamic_cast<LoadingUI*>(manager->ShowUI<LoadingUI>("LoadingUI"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->sceneIndex, -1);  // shown only
  auto op = std::make_shared<FakeLoad>();
  // Activation is held back here, so the true seen at the end can only come from the window.
  op->SetAllowActivation(false);
  // Tracking fills in the display immediately. Later progress shows up only after a frame.
  w->Track(op);
  EXPECT_EQ(w->progress_value_text->Text(), "0%");

  op->Set(0.45f);
  Frames(1);
  EXPECT_EQ(w->progress_value_text->Text(), "45%");
  op->Set(0.5f);
  Frames(1);
  EXPECT_EQ(w->progress_value_text->Text(), "50%");
  EXPECT_FLOAT_EQ(w->progress_slider->Value(), 0.5f);
  EXPECT_FALSE(op->AllowActivation());

  // At 0.9 the window treats the load as complete: the slider jumps to 1 and the finished text
  // replaces "90%", all in one frame.
  op->Set(0.9f);
  Frames(1);
  EXPECT_EQ(w->progress_value_text->Text(), "加载完成");
  EXPECT_FLOAT_EQ(w->progress_slider->Value(), 1.0f);
  EXPECT_TRUE(op->AllowActivation());
  EXPECT_FALSE(w->Owner()->ActiveSelf());
}

TEST_F(UIManagerTest, LoadingTheMenuHidesEveryWindowLoadingTheBattleOnlyItself) {
  // Index 2 leaves the other window showing, index 1 hides it too. Each round reloads scene 1
  // first, since the round before ended in another scene or with old windows.
  for (int index : {2, 1}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(engine.Scenes().LoadNow(1));
    UIBase* other = manager->ShowUI<TestWnd>("Wnd/PromptWnd");  // any other registered window
    ASSERT_NE(other, nullptr);
    auto* w = dynamic_cast<LoadingUI*>(manager->ShowUI<LoadingUI>("LoadingUI", index));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sceneIndex, index);
    Frames(1);  // the file is read: progress 0.9, activation allowed, the window hides
    EXPECT_FALSE(w->Owner()->ActiveSelf());
    // Both windows are read before the next frame, because replacing the scene destroys what hangs
    // under its canvas.
    EXPECT_EQ(other->Owner()->ActiveSelf(), index != 1);
    Frames(1);  // the scene is replaced
    EXPECT_EQ(engine.Scenes().ActiveIndex(), index);
  }
}

TEST_F(UIManagerTest, UnknownSceneLeavesTheInitialDisplay) {
  eng::LogCapture log;
  auto* w = dynamic_cast<LoadingUI*>(manager->ShowUI<LoadingUI>("LoadingUI", 42));
  ASSERT_NE(w, nullptr);
  // Two frames are enough for a known index to replace the scene, as the test above shows, so an
  // unchanged scene here means no load began.
  Frames(2);
  EXPECT_TRUE(w->Owner()->ActiveSelf());
  EXPECT_EQ(w->progress_value_text->Text(), "0%");
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
}

TEST_F(UIManagerTest, AnIndexForAWindowThatIsNoLoadingWindowIsLoggedAndTheCallbackRuns) {
  eng::LogCapture log;
  int callbacks = 0;
  // The asset is the loading window's, but the component is a TestWnd, so nothing can take index
  // 2. The window is still shown and registered.
  UIBase* w = manager->ShowUI<TestWnd>("LoadingUI", 2, [&] { ++callbacks; });
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "未定义LoadingUI界面，无法设置场景索引。"));
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(manager->Find("LoadingUI"), w);
}

TEST_F(UIManagerTest, AWindowLackingAPartOrASpriteIsOneErrorAndLeftOut) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("ui_manager_assets_" + std::to_string(::getpid()));
  fs::create_directories(dir / "resources/UI");
  const char* slider = R"({"name": "Slider", "components": [{"type": "RectTransform"}, {"type": "Slider"}]})";
  const char* value = R"({"name": "Value", "components": [{"type": "RectTransform"}, {"type": "Label"}]})";
  std::ofstream(dir / "resources/UI/NoValue.json")
      << R"({"objects": [{"name": "W", "children": [{"name": "Background", "children": [)" << slider << "]}]}]}";
  std::ofstream(dir / "resources/UI/NoSlider.json")
      << R"({"objects": [{"name": "W", "children": [{"name": "Background", "children": [)" << value << "]}]}]}";
  // Both required parts are present here, so the sprite is the only thing that can fail.
  std::ofstream(dir / "resources/UI/BadSprite.json")
      << R"({"objects": [{"name": "W", "children": [{"name": "Background", "children": [)" << value << ", "
      << slider << R"(, {"name": "Icon", "components": [{"type": "UiImage", "fields": {"sprite": "UI/Sprites/Gone"}}]}]}]}]})";
  // Switched only now, because the fixture needed the project's own assets to load the menu.
  engine.GetResources().SetAssetsDir(dir.string());
  struct Case {
    const char* name;
    const char* missing;
  } cases[] = {{"NoValue", "Background/Value"}, {"NoSlider", "Background/Slider"}, {"BadSprite", "UI/Sprites/Gone"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::LogCapture log;
    EXPECT_EQ(manager->ShowUI<LoadingUI>(c.name), nullptr);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, std::string("\"UI/") + c.name + "\""));
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, c.missing));
    EXPECT_EQ(manager->RegisteredCount(), 0u);
    // No frame has run since the call, so the rejected window must already be gone from the
    // canvas.
    EXPECT_EQ(engine.Find("CanvasUI")->Children().size(), 0u);
  }
  // The loop uses only EXPECT, so a failed case neither skips the others nor this removal.
  fs::remove_all(dir);
}

TEST(LoadingUIText, PercentInTheGeneralFormat) {
  struct Case {
    float progress;
    const char* text;
  } cases[] = {{0, "0%"}, {0.45f, "45%"}, {0.5f, "50%"}, {0.123f, "12.3%"}, {0.9f, "90%"}, {1, "100%"}};
  // The general format drops trailing zeros and hides float error: 0.45f is slightly below 0.45
  // yet must give "45%", while 0.123f keeps its decimal as "12.3%".
  for (const Case& c : cases) EXPECT_EQ(LoadingUI::PercentText(c.progress), c.text) << c.progress;
}

}  // namespace
