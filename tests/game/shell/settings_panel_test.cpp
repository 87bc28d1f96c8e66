// The channel settings panel in the main menu, reached through its settings
// button, with the shell carried over from the entry scene; MoreBtn and
// InputFieldKeyboard.
#include "engine/core/scene.h"
#include "engine/ui/ui_system.h"
#include "game/framework/LocalPrefs.h"
#include "game/shell/GameMainSet.h"
#include "game/shell/InputFieldKeyboard.h"
#include "game/ui/UIManager.h"
#include "tests/game/shell/shell_fixture.h"

using Vornak::GameEntry;
using Vornak::PlatformMessage;

namespace {

// SetUp replaces the fixture's version without calling it, so there is no host, entry or panel
// until a test calls Open.
class SettingsPanelTest : public ShellFixture {
 protected:
  // The keyboard's listeners are static and would leak from one test into the next, so they are
  // cleared on both sides.
  void SetUp() override { MiniGameKeyboard::Clear(); }
  void TearDown() override { MiniGameKeyboard::Clear(); }

  // The entry scene on `channel`, consent given, then the main menu with the
  // shell kept, and the panel opened by the menu's settings button.
  void Open(int channel, const char* server = "public_server") {
    LocalPrefs::SetInt("IsAgree", 1);
    host_config.channel = channel;
    host_config.server_type = server;
    host_config.qq = "QQ 80001234";
    auto h = std::make_unique<eng::DesktopHost>(host_config);
    // The raw pointer is taken before ownership moves to the engine. It stays usable only while
    // that host is installed.
    host = h.get();
    eng::InstallHost(engine, std::move(h));
    ASSERT_TRUE(engine.Scenes().LoadNow(0));
    Frames(1);
    // Must come before scene 1 is loaded, or the entry would be removed together with its scene.
    engine.Find("/GameEntry")->KeepAcrossLoads();
    ASSERT_TRUE(engine.Scenes().LoadNow(1));
    Frames(1);
    eng::Object* button = engine.Find("ShellMenu/SettingsButton");
    ASSERT_NE(button, nullptr);
    button->GetComponent<eng::Button>()->Click();
    Frames(1);  // the panel's first frame
    UIBase* window = UIManager::Instance->Find("SettingsPanel");
    ASSERT_NE(window, nullptr);
    panel = window->GetComponent<GameMainSet>();
    ASSERT_NE(panel, nullptr);
    // Guards Press, which indexes the list with 1 to 11 and has no check of its own.
    ASSERT_EQ(panel->btns.size(), 11u);
  }

  // Presses test button `n` (1-based) and returns the ids it sent.
  std::vector<int> Press(int n) {
    // Opening the panel may already have sent requests, so only those added after this point are
    // returned.
    const std::size_t before = host->Requests().size();
    panel->btns[n - 1]->Click();
    Frames(1);
    std::vector<int> ids;
    for (std::size_t i = before; i < host->Requests().size(); ++i) ids.push_back(host->Requests()[i].msg_id);
    return ids;
  }

  GameMainSet* panel = nullptr;
};

// Each channel's test buttons: which are locked and which ids the others send.
TEST_F(SettingsPanelTest, TestButtonsPerChannel) {
  struct Case {
    int channel;
    std::vector<int> locked;
    std::vector<std::vector<int>> sent;  // by button 1..11
  };
  // Locked and silent are different things: on channel 4, buttons 4, 7 and 10 can be pressed but
  // send nothing. Buttons 8 and 9 send OPPO's ids 109 and 110 on channels 2, 4 and 5 as well, and
  // button 11 sends 110 on channels 4 and 5. On channel 5, buttons 2 and 4 send events 8 and 4,
  // the reverse of channels 1 to 3.
  const Case cases[] = {
      {1, {5, 8, 9}, {{106}, {104}, {105}, {108}, {}, {103}, {111}, {}, {}, {109}, {110}}},
      {2, {5, 10, 11}, {{206}, {204}, {205}, {208}, {}, {203}, {211}, {109}, {110}, {}, {}}},
      {3, {5, 7, 8, 9, 10, 11}, {{306}, {304}, {305}, {308}, {}, {303}, {}, {}, {}, {}, {}}},
      {4, {5}, {{406}, {404}, {405}, {}, {}, {403}, {}, {109}, {110}, {}, {110}}},
      {5, {5}, {{506}, {508}, {505}, {504}, {}, {503}, {}, {109}, {110}, {509}, {110}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    ResetPlatform();
    Open(c.channel);
    for (int n = 1; n <= 11; ++n) {
      SCOPED_TRACE(n);
      const bool locked = std::find(c.locked.begin(), c.locked.end(), n) != c.locked.end();
      EXPECT_EQ(panel->btns[n - 1]->interactable, !locked);
      EXPECT_EQ(Press(n), c.sent[n - 1]);
    }
    // The next Open loads the entry scene again. The old shell and panel have to be gone by then,
    // so that the lookups by name find the new ones.
    engine.DestroyNow(engine.Find("/GameEntry"));
    engine.DestroyNow(engine.Find("/ADSDK"));
    engine.DestroyNow(engine.Find("/KivoGameObject4Platform"));
    UIManager::Instance->CloseUI("SettingsPanel");
    Frames(1);
  }
}

TEST_F(SettingsPanelTest, ChannelLinesAndTheMoreGamesButton) {
  Open(1);
  EXPECT_EQ(panel->channel->Text(), "OPPO");
  EXPECT_EQ(panel->emil->Text(), "联系我们：QQ 80001234");
  ASSERT_TRUE(panel->btn_more->Owner()->ActiveSelf());
  const std::size_t before = host->Requests().size();
  panel->btn_more->Click();
  // No frame runs between the click and this check, so the request leaves within the click itself.
  ASSERT_EQ(host->Requests().size(), before + 1);
  EXPECT_EQ(host->Requests().back().msg_id, 112);
}

TEST_F(SettingsPanelTest, HuaweiHidesTheContactBlockAndTheMoreGamesButton) {
  Open(3);
  EXPECT_EQ(panel->channel->Text(), "华为");
  // The whole block is hidden through the parent of the contact line, not just the text.
  EXPECT_FALSE(panel->emil->Owner()->Parent()->ActiveSelf());
  EXPECT_FALSE(panel->btn_more->Owner()->ActiveSelf());
}

// Uses channel 1, where eight of the eleven buttons normally work, so the lock can only come from
// the server type. Pressing a locked button must send nothing either.
TEST_F(SettingsPanelTest, DevelopmentBuildLocksThePanel) {
  Open(1, "dev_server");
  EXPECT_FALSE(panel->btn_yszc->Owner()->ActiveSelf());
  EXPECT_FALSE(panel->btn_more->Owner()->ActiveSelf());
  for (int n = 1; n <= 11; ++n) {
    EXPECT_FALSE(panel->btns[n - 1]->interactable) << n;
    EXPECT_TRUE(Press(n).empty()) << n;
  }
}

// Only a reply with code 1 pays out. The codes 1, 0, 1 give the counts 1, 1, 2, so a video that
// ended without a reward leaves the text as it was.
TEST_F(SettingsPanelTest, RewardedVideosThatPayOutAreCounted) {
  Open(2);
  EXPECT_EQ(Press(3), std::vector<int>{205});
  ASSERT_TRUE(host->Reply(205, 1));
  Frames(2);
  EXPECT_EQ(panel->video->Text(), "视频奖励数:1");
  EXPECT_EQ(Press(3), std::vector<int>{205});
  ASSERT_TRUE(host->Reply(205, 0));
  Frames(2);
  EXPECT_EQ(panel->video->Text(), "视频奖励数:1");
  EXPECT_EQ(Press(3), std::vector<int>{205});
  ASSERT_TRUE(host->Reply(205, 1));
  Frames(2);
  EXPECT_EQ(panel->video->Text(), "视频奖励数:2");
  EXPECT_EQ(panel->videoNum, 2);
}

TEST_F(SettingsPanelTest, PagesPrivacyPolicyAndClosing) {
  Open(1);
  panel->btn_start->Click();
  EXPECT_TRUE(panel->test->ActiveSelf());
  EXPECT_FALSE(panel->start->ActiveSelf());
  panel->test->FindChild("btn_return")->GetComponent<eng::Button>()->Click();
  EXPECT_TRUE(panel->start->ActiveSelf());
  EXPECT_FALSE(panel->test->ActiveSelf());

  EXPECT_FALSE(GameEntry::UI()->pag_Protocol->ActiveSelf());
  panel->btn_yszc->Click();
  // Checked through the hierarchy, because the page belongs to the kept entry: it is visible only
  // if all its parents are active in the main menu too.
  EXPECT_TRUE(GameEntry::UI()->pag_Protocol->ActiveInHierarchy()) << "the start screen's page, over the menu";
  GameEntry::UI()->btn_close->Click();
  EXPECT_FALSE(GameEntry::UI()->pag_Protocol->ActiveSelf());

  panel->Owner()->FindChild("btn_close")->GetComponent<eng::Button>()->Click();
  EXPECT_FALSE(panel->Owner()->ActiveSelf());
}

TEST_F(SettingsPanelTest, TheCubeSpins) {
  Open(1);
  const eng::Quat before = panel->cube->Rotation();
  Frames(30);
  const eng::Quat after = panel->cube->Rotation();
  // Adds up the changes of three components, so the test holds whichever axis the cube turns
  // about.
  EXPECT_GT(std::abs(before.x - after.x) + std::abs(before.y - after.y) + std::abs(before.z - after.z), 0.01f);
}

TEST_F(SettingsPanelTest, MoreBtnShowsOnOppoOrAnOppoPackage) {
  Open(5);
  struct Case {
    int channel;
    Vornak::ADParam::Platform platform;
    bool shown;
  };
  // Either condition is enough. The first row shows the button through the package alone, the
  // second through the channel alone. The third shows that oppoRpk does not count as such a
  // package.
  const Case cases[] = {{5, Vornak::ADParam::Platform::oppoApk, true},
                        {1, Vornak::ADParam::Platform::vivoApk, true},
                        {5, Vornak::ADParam::Platform::oppoRpk, false},
                        {2, Vornak::ADParam::Platform::vivoApk, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    PlatformMessage::mChannel = c.channel;
    Vornak::ADParam::ADSDK::platform = c.platform;
    eng::Object* obj = engine.CreateObject("MoreGames", engine.Find("ShellMenu"));
    obj->AddComponent<eng::RectTransform>();
    obj->AddComponent<eng::UiImage>();
    auto* button = obj->AddComponent<eng::Button>();
    obj->AddComponent<MoreBtn>();
    Frames(1);
    EXPECT_EQ(obj->ActiveSelf(), c.shown);
    const std::size_t before = host->Requests().size();
    // Hidden buttons are switched back on, so the click is tested in all four cases and not only
    // where the button shows.
    obj->SetActive(true);
    button->Click();
    ASSERT_EQ(host->Requests().size(), before + 1);
    EXPECT_EQ(host->Requests().back().msg_id, 112) << "whatever the channel";
    engine.DestroyNow(obj);
  }
}

TEST_F(SettingsPanelTest, TooFewTestButtonsIsAnErrorNotACrash) {
  Open(1);
  eng::LogCapture log;
  eng::Object* obj = engine.CreateObject("Broken");
  auto* broken = obj->AddComponent<GameMainSet>();
  // Cut down before the first frame, which is when the panel looks at its list.
  broken->btns.resize(3);
  Frames(2);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "GameMainSet: the panel has 3 test buttons"));
}

// The keyboard adapter on the test page's text field.
TEST_F(SettingsPanelTest, KeyboardListenersFollowSelection) {
  Open(1);
  panel->btn_start->Click();
  Frames(1);
  eng::Object* note = panel->test->FindChild("Note");
  ASSERT_NE(note, nullptr);
  auto* adapter = note->GetComponent<InputFieldKeyboard>();
  auto* field = note->GetComponent<eng::InputField>();
  ASSERT_NE(adapter, nullptr);
  eng::EventSystem& events = eng::UiSystem::Of(engine).Events();

  eng::LogCapture log;
  events.SetSelected(note);
  EXPECT_TRUE(adapter->_isSelected);
  // Selecting the field registers three listeners, and deselecting has to remove all three, or
  // later input would still change the field.
  EXPECT_EQ(MiniGameKeyboard::ListenerCount(), 3u);
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "ShowKeyboard not support"));
  MiniGameKeyboard::RaiseInput("你好");
  EXPECT_EQ(field->Text(), "你好");

  events.SetSelected(nullptr);
  EXPECT_FALSE(adapter->_isSelected);
  EXPECT_EQ(MiniGameKeyboard::ListenerCount(), 0u);
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "HideKeyboard not support"));
  MiniGameKeyboard::RaiseInput("ignored");
  EXPECT_EQ(field->Text(), "你好");

  events.SetSelected(note);
  EXPECT_EQ(MiniGameKeyboard::ListenerCount(), 3u) << "registered anew on each selection";
  events.SetSelected(note);  // selecting again changes nothing
  EXPECT_EQ(MiniGameKeyboard::ListenerCount(), 3u);
  // Confirm takes over the text and then clears the selection, which in turn removes the
  // listeners.
  MiniGameKeyboard::RaiseConfirm("完成");
  EXPECT_EQ(field->Text(), "完成");
  EXPECT_EQ(events.Selected(), nullptr) << "confirm ends the editing";
  EXPECT_EQ(MiniGameKeyboard::ListenerCount(), 0u);

  events.SetSelected(note);
  // The field is destroyed while still selected, so the cleanup cannot rely on a deselect made by
  // the test.
  engine.DestroyNow(note);
  EXPECT_EQ(MiniGameKeyboard::ListenerCount(), 0u) << "a destroyed field leaves no listener behind";
}

}  // namespace
