// Scene flow through the persistent scene manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/combat/M1_Mgr.h"
#include "game/combat/PuppetAiMono.h"
#include "game/framework/EventCenter.h"
#include "game/framework/UIGroup.h"
#include "game/scenes/ScenarioMgr.h"
#include "tests/support/game_fixture.h"

namespace {

// Checks when scene loads happen and which events announce them. The fixture subscribes a recorder
// to the four scene events, loads the entry scene directly and runs one frame, so each test starts
// at frame 1 with an empty list. LoadScene raises the first three events inside the call, while
// the scene change and AfterSceneLoad wait for the next frame. Tests therefore look at the list
// both before and after Frames. The last test stands apart and covers only the opponent counter.
constexpr int kEntry = 0, kMainMenu = 1, kBattle = 2;

// Records the four scene events with the scene that was active when each came.
class SceneFlow : public GameFixture {
 protected:
  // Entries read name@active scene#frame: "AfterSceneLoad@2#2" means that scene 2 was already
  // active in frame 2.
  std::vector<std::string> events;
  // Keeps each Action together with its type, because removal needs the same pair that was added.
  std::vector<std::pair<EventType, Action>> listeners;
  SceneFlow() {
    const std::pair<EventType, const char*> types[] = {{EventType::BeforeSceneUnLoad, "BeforeSceneUnLoad"},
                                                       {EventType::AfterSceneUnLoad, "AfterSceneUnLoad"},
                                                       {EventType::BeforeSceneLoad, "BeforeSceneLoad"},
                                                       {EventType::AfterSceneLoad, "AfterSceneLoad"}};
    for (auto [type, name] : types) {
      Action a([this, n = std::string(name)] {
        events.push_back(n + "@" + std::to_string(engine.Scenes().ActiveIndex()) + "#" +
                         std::to_string(engine.GetClock().FrameCount()));
      });
      EventCenter::AddLinstener(type, a);
      listeners.emplace_back(type, a);
    }
    // Goes straight to the engine's scene list and not through ScenarioMgr, so it raises none of
    // the recorded events.
    EXPECT_TRUE(engine.Scenes().LoadNow(kEntry));
    Frames(1);
  }
  ~SceneFlow() override {
    // EventCenter is reached statically and outlasts the fixture; a listener left behind would
    // call into a destroyed object during a later test.
    for (auto& [t, a] : listeners) EventCenter::RemoveLinstener(t, a);
  }
};

TEST_F(SceneFlow, NegativeIndexLogsAndRaisesNothing) {
  eng::LogCapture logs;
  ScenarioMgr::Instance()->LoadScene(-1);
  // Gives a load deferred by mistake time to show up before the checks for nothing.
  Frames(3);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Error, "要加载的场景名称为空"));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(engine.Scenes().ActiveIndex(), kEntry);
}

TEST_F(SceneFlow, EventsBeforeInTheCallingFrameAndAfterOnceActive) {
  ScenarioMgr::Instance()->LoadScene(kBattle);
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeSceneUnLoad@0#1", "AfterSceneUnLoad@0#1", "BeforeSceneLoad@0#1"}));
  EXPECT_EQ(engine.FindComponent<ScenarioStart_Scene1>(), nullptr);  // nothing of the battle yet
  Frames(1);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3], "AfterSceneLoad@2#2");
  EXPECT_NE(engine.FindComponent<ScenarioStart_Scene1>(), nullptr);
}

TEST_F(SceneFlow, EnumOverloadLoadsTheNamedIndex) {
  ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainMenu);
  Frames(2);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), kMainMenu);
  // MainScene is the battle, index 2, and not the entry scene at 0.
  ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainScene);
  Frames(2);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), kBattle);
}

TEST_F(SceneFlow, LoadStartedFromAComponentOfTheOldSceneCompletes) {
  struct Button : eng::Component {
    void Press() { ScenarioMgr::Instance()->LoadScene(kBattle); }
  };
  // A Ref turns null when its object is destroyed, which lets the test look at the button after
  // its scene has gone.
  eng::Ref<Button> button = engine.CreateObject("PauseWnd")->AddComponent<Button>();
  button->Press();
  Frames(2);
  EXPECT_FALSE(button);  // its scene is gone
  ASSERT_EQ(events.size(), 4u);
  // The first 16 characters are the event name and "@2"; the frame number is cut off because it
  // does not matter here.
  EXPECT_EQ(events.back().substr(0, 16), "AfterSceneLoad@2");
}

TEST_F(SceneFlow, EachBattleStartsWithTheOpponentCountAtZero) {
  for (int load = 0; load < 2; ++load) {
    // A leftover count: without the reset at scene creation the three opponents would bring it to
    // 10. The second pass loads the battle over itself, so the reset must work there too.
    M1_Mgr::SetAiAmount(7);
    ScenarioMgr::Instance()->LoadScene(kBattle);
    Frames(2);
    // Zeroed at the scene's creation, then each opponent counted itself once.
    std::size_t opponents = 0;
    for (PuppetAiMono* ai : engine.FindComponents<PuppetAiMono>()) opponents += ai->Enabled() ? 1 : 0;
    EXPECT_EQ(M1_Mgr::AiAmount(), opponents) << "load " << load;
    EXPECT_EQ(opponents, 3u);
  }
}

TEST_F(SceneFlow, UnknownIndexIsRefusedAndAfterSceneLoadComesAFrameLater) {
  eng::LogCapture logs;
  ScenarioMgr::Instance()->LoadScene(9);
  // An index outside the build list still raises the three early events, and AfterSceneLoad
  // follows with scene 0 unchanged. This differs from a listed scene whose file fails to load,
  // where that last event stays away.
  EXPECT_EQ(events.size(), 3u);
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
  Frames(1);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3], "AfterSceneLoad@0#2");
  EXPECT_EQ(engine.Scenes().ActiveIndex(), kEntry);
}

TEST_F(SceneFlow, FailedLoadKeepsTheSceneAndRaisesNoAfterSceneLoad) {
  std::vector<eng::SceneInfo> list = engine.Scenes().BuildList();
  // The old size is the index the appended entry will get. The shipped scenes keep their places,
  // which the later load of the main menu relies on.
  int broken = static_cast<int>(list.size());
  list.push_back({"Broken", "scenes/no_such_scene.json"});
  engine.Scenes().SetBuildList(list);
  eng::LogCapture logs;
  ScenarioMgr::Instance()->LoadScene(broken);
  Frames(3);
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeSceneUnLoad@0#1", "AfterSceneUnLoad@0#1", "BeforeSceneLoad@0#1"}));
  EXPECT_EQ(engine.Scenes().ActiveIndex(), kEntry);
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "no_such_scene.json"));
  // The next good load is announced as usual.
  ScenarioMgr::Instance()->LoadScene(kMainMenu);
  Frames(2);
  // Three events from the failed load plus four from the good one.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events.back().substr(0, 16), "AfterSceneLoad@1");
}

TEST(M1_MgrTest, CountWrapsInSixteenBits) {
  // The counter is static and may hold a value from an earlier test.
  M1_Mgr::SetAiAmount(0);
  // The subtraction is done in int and gives -1, which the cast turns into 65535; adding one gives
  // 65536, which the cast brings back to 0.
  M1_Mgr::SetAiAmount(static_cast<std::uint16_t>(M1_Mgr::AiAmount() - 1));
  EXPECT_EQ(M1_Mgr::AiAmount(), 65535);
  M1_Mgr::SetAiAmount(static_cast<std::uint16_t>(M1_Mgr::AiAmount() + 1));
  EXPECT_EQ(M1_Mgr::AiAmount(), 0);
}

}  // namespace
