// The main menu and the battle's windows with the real advert gate of the
// entry scene and the desktop host: start for one power, the "体力不足"
// prompt and its video, the balance panel's videos, privacy, pause, fail,
// win, the chest window and its visibility.
#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "game/combat/M1_Mgr.h"
#include "game/economy/ResourceWindow.h"
#include "game/economy/Treasure.h"
#include "game/framework/EventCenter.h"
#include "game/ui/InGameGroup.h"
#include "game/ui/PromptWnd.h"
#include "tests/game/economy/economy_fixture.h"

namespace {

using Vornak::ADParam::ADSDK;

// Drives the menu scene (index 1) and the battle scene (index 2) through button clicks and whole
// frames, then reads back power, coins, the time scale, the active scene and the video requests.
// Power and coins live in a singleton and in the stored preferences, and the advert switches are
// statics, so they outlast a scene load and each test sets the ones it depends on. A paid reward
// takes three steps in order: a click that raises a request, the host's reply, and frames for it
// to arrive. The pointer to the battle's group belongs to one loaded scene and has to be fetched
// again after another load.
class MatchWindows : public EconomyFixture {
 protected:
  // Default member initializers run before this body, so count_loads_ already holds its lambda
  // although it is declared last.
  MatchWindows() { EventCenter::AddLinstener(EventType::BeforeSceneLoad, count_loads_); }
  // The lambda captures this; left registered, a later scene load would call into a destroyed
  // fixture.
  ~MatchWindows() override { EventCenter::RemoveLinstener(EventType::BeforeSceneLoad, count_loads_); }

  // The battle from the menu (started once), with the chest window allowed or not.
  void Battle(bool treasure) {
    // A second Battle in the same test keeps the running host, and with it the count of video
    // requests so far.
    if (!host) StartMenu();
    // Set before the load, so the new scene sees the value from its first frame.
    ADSDK::HasTreasure = treasure;
    ASSERT_TRUE(engine.Scenes().LoadNow(2));
    Frames(1);
    group = engine.Find("/InGameGroup")->GetComponent<InGameGroup>();
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_NE(group, nullptr);
  }
  // Whether the window `name` of the battle's group is on (Find sees only active objects).
  bool Active(const char* name) {
    eng::Object* root = engine.Find("/InGameGroup");
    eng::Object* o = root ? root->FindChild(name) : nullptr;
    // A missing window fails here instead of passing for one that is merely off.
    EXPECT_NE(o, nullptr) << name;
    return o && o->ActiveInHierarchy();
  }
  // The default of -1 tells a key that was never stored from a stored 0.
  static int StoredPower() { return LocalPrefs::GetInt("CurrentPowerNum", -1); }
  // Confirms the prompt titled `title` (which asks for a video).
  void Confirm(const char* title) {
    PromptWnd* w = PromptShown(title);
    ASSERT_NE(w, nullptr) << title;
    w->ConfirmBtn->Click();
    Frames(1);
  }
  // Answers the video that an earlier click requested: code 1 earns the reward, code 0 earns
  // nothing.
  void Pay(int code) {
    ASSERT_TRUE(host->Reply(kVivoVideo, code));
    Frames(2);
  }

  // Tests zero this once their starting scene is up, so only the loads caused by the clicks under
  // test count.
  int loads = 0;
  InGameGroup* group = nullptr;

 private:
  eng::Action count_loads_ = [this] { ++loads; };
};

// Start costs one point, and a second click before the battle appears costs nothing more: power 3
// with two clicks ends at 2 with one load. With power 0 nothing is spent or loaded and the prompt
// appears instead.
TEST_F(MatchWindows, StartSpendsOnePowerAndLoadsTheBattleOnce) {
  struct Row {
    int power;
    int clicks;
    int power_after;
    int loads;
    bool prompt;
  } rows[] = {{0, 1, 0, 0, true}, {1, 1, 0, 1, false}, {3, 2, 2, 1, false}};
  StartMenu();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "power " << row.power << ", clicks " << row.clicks);
    ResourceMgr::Instance().SetPower(row.power);
    ASSERT_TRUE(engine.Scenes().LoadNow(1));  // a fresh menu
    Frames(1);
    loads = 0;
    // No frames are requested between the clicks, so the second one meets a load that is still
    // pending.
    for (int i = 0; i < row.clicks; ++i) Click("/MainMenu/StartBtn");
    Frames(3);
    EXPECT_EQ(ResourceMgr::Instance().Power(), row.power_after);
    EXPECT_EQ(StoredPower(), row.power_after);
    EXPECT_EQ(loads, row.loads);
    EXPECT_EQ(engine.Scenes().ActiveIndex(), row.loads ? 2 : 1);
    EXPECT_EQ(PromptShown("体力不足") != nullptr, row.prompt);
  }
}

TEST_F(MatchWindows, NoPowerPromptGrantsAPointOnlyForAPaidVideoAndDoesNotStart) {
  // Written before the menu starts, so the balance is read as 0 instead of the default 5.
  LocalPrefs::SetInt("CurrentPowerNum", 0);
  StartMenu();
  Click("/MainMenu/StartBtn");
  Frames(1);
  EXPECT_EQ(PromptShown("体力不足")->contentText->Text(), "是否观看广告\n增加 1 点体力值");
  Confirm("体力不足");
  ASSERT_EQ(VideoRequests(), 1);
  Pay(0);  // closed early
  EXPECT_EQ(ResourceMgr::Instance().Power(), 0);
  Click("/MainMenu/StartBtn");
  Frames(1);
  Confirm("体力不足");
  ASSERT_EQ(VideoRequests(), 2);
  Pay(1);
  EXPECT_EQ(ResourceMgr::Instance().Power(), 1);
  EXPECT_EQ(StoredPower(), 1);
  // The paid video only adds the point; entering the battle takes another press of the start
  // button.
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
  EXPECT_EQ(engine.Find("/MainMenu/ResourceWindow/Power/Value")->GetComponent<eng::Label>()->Text(), "1");
}

TEST_F(MatchWindows, BalancePanelVideosAddWhatTheyOfferWhenTheyPay) {
  StartMenu();
  auto label = [&](const char* row) {
    return engine.Find(std::string("/MainMenu/ResourceWindow/") + row + "/Value")->GetComponent<eng::Label>()->Text();
  };
  EXPECT_EQ(label("Coin"), "1000");
  EXPECT_EQ(label("Power"), "5");
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentCoinNum"));  // defaults are not written back

  // The rows build on each other: coins go 1000, 2000, 2000, 3000, then power goes from 5 to 6.
  // Both labels are checked each time, so a reward credited to the wrong balance shows up.
  struct Row {
    const char* button;
    const char* title;
    int code;
    const char* coin;
    const char* power;
  } rows[] = {
      {"/MainMenu/ResourceWindow/Coin/AddBtn", "增加金币", 1, "2000", "5"},
      {"/MainMenu/ResourceWindow/Coin/AddBtn", "增加金币", 0, "2000", "5"},
      {"/MainMenu/ResourceWindow/Coin/AddBtn", "增加金币", 1, "3000", "5"},  // a second paid video pays again
      {"/MainMenu/ResourceWindow/Power/AddBtn", "增加体力", 1, "3000", "6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.title) + " code " + std::to_string(row.code));
    Click(row.button);
    Frames(1);
    Confirm(row.title);
    Pay(row.code);
    EXPECT_EQ(label("Coin"), row.coin);
    EXPECT_EQ(label("Power"), row.power);
  }
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum", -1), 3000);

  // Changed while the panel is off: shown when it is on again.
  eng::Object* panel = engine.Find("/MainMenu/ResourceWindow");
  panel->SetActive(false);
  ResourceMgr::Instance().SetCoin(42);
  // No frame runs before the label is read, so switching the panel on must itself refresh it.
  panel->SetActive(true);
  EXPECT_EQ(label("Coin"), "42");
}

TEST_F(MatchWindows, PrivacyAsksTheHostForThePolicy) {
  StartMenu();
  Click("/MainMenu/PrivacyBtn");
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(Sent().empty());
  EXPECT_EQ(Sent().back(), -2);
}

TEST_F(MatchWindows, PauseFreezesAndAsksForANativeAdvertResumeAndReturnRestoreTime) {
  Battle(false);
  EXPECT_FALSE(Active("PauseWnd"));
  eng::LogCapture log;
  Click("/InGameGroup/PauseBtn");
  EXPECT_TRUE(Active("PauseWnd"));
  EXPECT_EQ(TimeScale(), 0.0f);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Info, "调用原生Pause"));
  const double before_s = engine.GetClock().Time_s();
  Frames(5);
  // Exact equality is right here: at time scale 0 a frame adds nothing to the game clock.
  EXPECT_EQ(engine.GetClock().Time_s(), before_s);  // the fight stands still
  Click("/InGameGroup/PauseWnd/Panel/ResumeBtn");
  EXPECT_FALSE(Active("PauseWnd"));
  EXPECT_EQ(TimeScale(), 1.0f);

  // The second pause calls the method directly; the return button is then pressed while time is
  // stopped.
  group->PauseGame();
  Frames(1);
  Click("/InGameGroup/PauseWnd/Panel/ReturnMenuBtn");
  EXPECT_EQ(TimeScale(), 0.0f);  // until the battle is gone
  Frames(3);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
  EXPECT_EQ(TimeScale(), 1.0f);
}

TEST_F(MatchWindows, FailWindowAsksForAnAdvertEachShowAndRestartResetsTheOpponentsForNoPower) {
  Battle(false);
  const int power = ResourceMgr::Instance().Power();
  ASSERT_EQ(M1_Mgr::AiAmount(), 3);
  eng::LogCapture log;
  // The first window is switched off by hand so that the second ShowWnd is a new showing; the
  // second stays on for the restart click below.
  for (int i = 0; i < 2; ++i) {
    group->ShowWnd(InGameWndEnum::FailWnd);
    Frames(1);
    if (i == 0) engine.Find("/InGameGroup/FailWnd")->SetActive(false);
  }
  // Each matching line adds 1, so two showings must log exactly two advert requests.
  std::size_t natives = 0;
  for (const auto& line : log.Lines()) natives += line.text.find("调用原生Result") != std::string::npos;
  EXPECT_EQ(natives, 2u);
  EXPECT_EQ(TimeScale(), 1.0f);

  loads = 0;
  Click("/InGameGroup/FailWnd/Panel/RestartBtn");
  // Read before any frame runs, so the click itself must clear the count. If the old 3 were
  // carried over, the new battle would report 6.
  EXPECT_EQ(M1_Mgr::AiAmount(), 0);
  Frames(3);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 2);
  EXPECT_EQ(M1_Mgr::AiAmount(), 3);  // the new battle's opponents only
  EXPECT_EQ(ResourceMgr::Instance().Power(), power);

  // The restart replaced the scene, so the old group pointer must not be used again.
  group = engine.Find("/InGameGroup")->GetComponent<InGameGroup>();
  group->ShowWnd(InGameWndEnum::FailWnd);
  Frames(1);
  Click("/InGameGroup/FailWnd/Panel/LeaveBtn");
  Frames(3);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
}

// With power 1, two quick clicks give one new battle and leave 0. In that battle the same button
// finds no power, so it loads nothing and shows the prompt, while the menu button still works.
TEST_F(MatchWindows, WinWindowPlaysAgainForOnePowerOrPrompts) {
  Battle(false);
  ResourceMgr::Instance().SetPower(1);
  group->ShowWnd(InGameWndEnum::WinWnd);
  Frames(1);
  loads = 0;
  Click("/InGameGroup/WinWnd/Panel/AgainBtn");
  Click("/InGameGroup/WinWnd/Panel/AgainBtn");
  Frames(3);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(ResourceMgr::Instance().Power(), 0);

  group = engine.Find("/InGameGroup")->GetComponent<InGameGroup>();
  group->ShowWnd(InGameWndEnum::WinWnd);
  Frames(1);
  loads = 0;
  Click("/InGameGroup/WinWnd/Panel/AgainBtn");
  Frames(2);
  EXPECT_EQ(loads, 0);
  EXPECT_NE(PromptShown("体力不足"), nullptr);
  Click("/InGameGroup/WinWnd/Panel/MenuBtn");
  Frames(3);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
}

TEST_F(MatchWindows, ShowWndOutsideTheEnumerationChangesNothing) {
  Battle(false);
  eng::LogCapture log;
  // The cast makes a value that names no window; it must be ignored without a log line or a change
  // of time scale.
  group->ShowWnd(static_cast<InGameWndEnum>(7));
  for (const char* w : {"WinWnd", "FailWnd", "PauseWnd"}) EXPECT_FALSE(Active(w));
  EXPECT_EQ(log.Lines().size(), 0u);
  EXPECT_EQ(TimeScale(), 1.0f);
}

// The chest needs both switches on; turning off either one keeps it hidden and lets the match run
// at normal speed.
TEST_F(MatchWindows, ChestWindowOnlyWhenTheGateAllowsOne) {
  struct Row {
    const char* what;
    bool has_treasure;
    bool ads_on;
    bool shown;
  } rows[] = {
      {"allowed", true, true, true}, {"HasTreasure off", false, true, false}, {"ad-free build", true, false, false}};
  StartMenu();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ADSDK::HasTreasure = row.has_treasure;
    ADSDK::BlackWhiteOpen = row.ads_on;
    ASSERT_TRUE(engine.Scenes().LoadNow(2));
    Frames(1);
    EXPECT_EQ(Active("TreasureWnd"), row.shown);
    // The window is already on after the first frame, but the pause is checked one frame later.
    Frames(1);
    EXPECT_EQ(TimeScale(), row.shown ? 0.0f : 1.0f);  // the chest holds the match
  }
  // This switch is static, so it is put back for the tests that follow.
  ADSDK::BlackWhiteOpen = true;
}

TEST_F(MatchWindows, ChestOpenedBeforeTheVideoAnswersResumesAtOnceAndPaysOnlyAPaidVideo) {
  // Both passes share one host, so the power and the request count are read anew in each and
  // compared as differences.
  for (int code : {1, 0}) {
    SCOPED_TRACE(code);
    Battle(true);
    Frames(1);  // the chest's first frame: the match pauses
    ASSERT_EQ(TimeScale(), 0.0f);
    auto* chest = engine.Find("/InGameGroup/TreasureWnd")->GetComponent<TreasureWindow>();
    ASSERT_NE(chest, nullptr);
    const int power = ResourceMgr::Instance().Power();
    const int videos = VideoRequests();
    // Fills the chest's bar to its full width, which stands in for the player's tapping before the
    // open click.
    chest->SetFillWidth(chest->maxWidth);
    Click("/InGameGroup/TreasureWnd/open");
    EXPECT_FALSE(Active("TreasureWnd"));
    EXPECT_EQ(TimeScale(), 1.0f);
    // The request is out but unanswered: the chest has closed and time runs again, yet no power
    // has been added.
    ASSERT_EQ(VideoRequests(), videos + 1);
    EXPECT_EQ(ResourceMgr::Instance().Power(), power);
    Pay(code);
    // The reply code doubles as the expected gain: 1 adds a point and 0 adds none.
    EXPECT_EQ(ResourceMgr::Instance().Power(), power + code);
  }
}

// A battle started on its own (no entry scene, no gate): no chest, no crash.
TEST_F(MatchWindows, WithoutTheGateTheBattleHasNoChestAndWindowsStillWork) {
  // StartMenu is never called here, so the battle has to cope without anything the menu scene
  // would have set up.
  ASSERT_TRUE(engine.Scenes().LoadNow(2));
  Frames(1);
  EXPECT_FALSE(Active("TreasureWnd"));
  Click("/InGameGroup/PauseBtn");
  EXPECT_EQ(TimeScale(), 0.0f);
  Frames(1);
  Click("/InGameGroup/PauseWnd/Panel/ResumeBtn");
  EXPECT_EQ(TimeScale(), 1.0f);
}

}  // namespace
