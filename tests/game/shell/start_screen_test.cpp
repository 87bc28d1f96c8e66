// The start screen on the shipped entry scene with the desktop host, as the
// headless runner starts it: consent, the channel chain, the Huawei login.
#include <algorithm>

#include "engine/core/scene.h"
#include "engine/platform/http.h"
#include "engine/ui/widgets.h"
#include "game/framework/LocalPrefs.h"
#include "tests/game/shell/shell_fixture.h"

using Vornak::GameEntry;
using Vornak::PlatformMessage;

namespace {

constexpr float kFrame_s = 1.0f / 60.0f;

// Keeps the base constructor's work (reset platform, temporary settings, manual replies) but not
// its SetUp, so a test can store preferences or change host_config before calling Start. Until
// then host and ui are null.
class StartScreenTest : public ShellFixture {
 protected:
  void SetUp() override {}  // each test starts the entry scene itself

  // Loads the entry scene as the game does at start-up and runs its first frame.
  void Start(int channel, const char* server = "public_server") {
    // The host is built from the configuration, so these fields must be set first. Fields a test
    // filled in earlier, such as company and qq, are left as they are.
    host_config.channel = channel;
    host_config.server_type = server;
    auto h = std::make_unique<eng::DesktopHost>(host_config);
    host = h.get();
    eng::InstallHost(engine, std::move(h));
    ASSERT_TRUE(engine.Scenes().LoadNow(0));
    Frames(1);
    ui = GameEntry::UI();
    // A failed ASSERT in a helper returns from the helper alone; the calling test carries on.
    ASSERT_NE(ui, nullptr);
  }

  // The chain's requests the host received, oldest first: the advert gate's
  // banner (3) and native (4) loops are left out.
  std::vector<int> Chain() const {
    std::vector<int> ids = Sent();
    // The last two digits tell the requests apart across channels: 103 and 504 are dropped, 101
    // and 307 are kept. Negative ids stay in the list.
    std::erase_if(ids, [](int id) { return id > 0 && (id % 100 == 3 || id % 100 == 4); });
    return ids;
  }

  // Answers the oldest awaiting request `id`, then runs the frame that hands it over.
  void Answer(int id, int code) {
    // Replies are manual, so a request stays open until it is answered here. Answering an id the
    // chain has not sent yet fails, which makes the order of the calls part of each test.
    ASSERT_TRUE(host->Reply(id, code)) << id << " is not awaiting a reply";
    Frames(2);
  }

  // Frames until the main menu is the active scene; the game time it took.
  float UntilMainMenu(float limit_s = 10) {
    float t = 0;
    // Gives up at the limit and returns about that time, so callers check the active scene as
    // well. If the menu is already active the result is 0.
    while (engine.Scenes().ActiveIndex() != 1 && t < limit_s) {
      Frames(1, kFrame_s);
      t += kFrame_s;
    }
    return t;
  }

  eng::Object* Find(const char* path) { return entry_root()->FindChild(path); }
  eng::Object* entry_root() { return engine.Find("/GameEntry"); }
  eng::Button* ButtonAt(const char* path) {
    eng::Object* o = Find(path);
    return o ? o->GetComponent<eng::Button>() : nullptr;
  }

  Vornak::UIComponent* ui = nullptr;
};

TEST_F(StartScreenTest, FirstRunAsksForConsentAndSendsNothingBeforeAgreeing) {
  // The counter runs for the whole process and may not start at zero, so the tests compare
  // differences.
  const std::uint64_t http_before = eng::HttpRequestsStarted();
  Start(1);
  Frames(600);  // ten seconds on the consent page
  EXPECT_TRUE(ui->pag_Protocol->ActiveSelf());
  EXPECT_TRUE(ui->pag_btn->ActiveSelf());
  EXPECT_FALSE(ui->btn_close->Owner()->ActiveSelf());
  EXPECT_FALSE(LocalPrefs::HasKey("IsAgree"));
  // Reads the unfiltered list rather than Chain(), so a banner or native advert request before
  // consent would fail the test too.
  EXPECT_TRUE(host->Requests().empty()) << "nothing reached the host";
  EXPECT_EQ(eng::HttpRequestsStarted(), http_before) << "nothing went out over HTTP";
  EXPECT_FALSE(eng::ConsentGate::IsOpen());
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 0);

  ui->btn_ok->Click();
  EXPECT_EQ(LocalPrefs::GetInt("IsAgree", 0), 1);
  EXPECT_TRUE(eng::ConsentGate::IsOpen());
  EXPECT_FALSE(ui->pag_Protocol->ActiveSelf());
  EXPECT_FALSE(ui->pag_btn->ActiveSelf());
  EXPECT_TRUE(ui->btn_close->Owner()->ActiveSelf());
  EXPECT_FLOAT_EQ(ui->rt_mask->OffsetMin().x, 20);
  EXPECT_FLOAT_EQ(ui->rt_mask->OffsetMin().y, 10);
  EXPECT_EQ(Chain(), std::vector<int>{101});
  // The fetch is counted one frame after the click, not at the click itself.
  Frames(1);
  EXPECT_EQ(eng::HttpRequestsStarted(), http_before + 1) << "the switch file went out once consent was given";

  Answer(101, 1);
  // One good reply to 101 sends both 106 and 102. Request 106 is never answered here, and the
  // chain goes on without it.
  EXPECT_EQ(Chain(), (std::vector<int>{101, 106, 102}));
  Answer(102, 1);
  const float t = UntilMainMenu();
  // Answer has already run two frames of the wait, so the measured time falls slightly under 3 s;
  // the tolerance of 0.1 s is six frames.
  EXPECT_NEAR(t, 3.0f, 0.1f) << "the menu loads 3 s after the game-centre reply";
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
  EXPECT_FALSE(ui->pag_Advise->ActiveSelf()) << "the notice page is gone with the load";
  EXPECT_NE(GameEntry::OPPOSDK(), nullptr) << "the shell lives on in the main menu";
}

TEST_F(StartScreenTest, ALaterRunGoesStraightIntoTheChain) {
  // Stored before Start, because the scene's first frame already decides whether to ask for
  // consent.
  LocalPrefs::SetInt("IsAgree", 1);
  Start(1);
  EXPECT_TRUE(eng::ConsentGate::IsOpen());
  EXPECT_FALSE(ui->pag_Protocol->ActiveSelf());
  EXPECT_EQ(Chain(), std::vector<int>{101});
}

TEST_F(StartScreenTest, DisagreeingQuits) {
  Start(2);
  ui->btn_no->Click();
  EXPECT_TRUE(eng::QuitRequested());
  EXPECT_FALSE(LocalPrefs::HasKey("IsAgree"));
  EXPECT_TRUE(host->Requests().empty());
}

// Every channel's start chain, each step answered with 1.
TEST_F(StartScreenTest, EachChannelsChainWithEveryResultOne) {
  struct Case {
    int channel;
    // Shorter than the chain where a request needs no answer: 106, 206 and 306 are sent but do not
    // hold up the menu.
    std::vector<int> answers;  // in order
    std::vector<int> chain;
  };
  const Case cases[] = {
      {1, {101, 102}, {101, 106, 102}}, {2, {201, 202}, {201, 206, 202}}, {3, {301, 302, 307}, {301, 302, 307, 306}},
      {4, {401, 402}, {401, 402}},      {5, {501, 502}, {501, 502}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // The constructor's reset ran once for the whole test. Each case needs its own, because the
    // one before opened the consent gate and stored the agreement, and with that stored the
    // consent page would not appear.
    ResetPlatform();
    LocalPrefs::DeleteAll();
    Start(c.channel);
    ui->btn_ok->Click();
    for (int id : c.answers) Answer(id, 1);
    EXPECT_EQ(Chain(), c.chain);
    UntilMainMenu();
    EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
    // The next case starts from a fresh process: no shell left behind.
    engine.DestroyNow(entry_root());
    // These two are root objects of their own, so destroying the entry root does not take them
    // along.
    engine.DestroyNow(engine.Find("/ADSDK"));
    engine.DestroyNow(engine.Find("/KivoGameObject4Platform"));
  }
}

TEST_F(StartScreenTest, HuaweiLoginFailureOffersRetryUntilItSucceeds) {
  LocalPrefs::SetInt("IsAgree", 1);
  Start(3);
  Answer(301, 1);
  Answer(302, 1);
  Answer(307, 0);
  EXPECT_TRUE(ui->pag_hwlogin->ActiveSelf());
  // Request 306 is held back until the login succeeds, so it is missing here and comes last in the
  // final list.
  EXPECT_EQ(Chain(), (std::vector<int>{301, 302, 307}));

  ButtonAt("Canvas/pag_hwlogin/BtnEnter")->Click();
  EXPECT_FALSE(ui->pag_hwlogin->ActiveSelf());
  // Each press of the button sends a fresh 307, which then awaits its own reply.
  EXPECT_EQ(Chain(), (std::vector<int>{301, 302, 307, 307}));
  Answer(307, 0);
  EXPECT_TRUE(ui->pag_hwlogin->ActiveSelf());
  ButtonAt("Canvas/pag_hwlogin/BtnEnter")->Click();
  Answer(307, 1);
  EXPECT_EQ(Chain(), (std::vector<int>{301, 302, 307, 307, 307, 306}));
  EXPECT_NEAR(UntilMainMenu(), 3.0f, 0.1f);

  ResetPlatform();
}

TEST_F(StartScreenTest, HuaweiExitButtonQuits) {
  LocalPrefs::SetInt("IsAgree", 1);
  Start(3);
  Answer(301, 1);
  Answer(302, 1);
  Answer(307, 0);
  ButtonAt("Canvas/pag_hwlogin/BtnExit")->Click();
  EXPECT_TRUE(eng::QuitRequested());
}

TEST_F(StartScreenTest, AFailedStepStopsTheChain) {
  LocalPrefs::SetInt("IsAgree", 1);
  eng::LogCapture log;
  Start(1);
  Answer(101, 0);
  // Five seconds, longer than the three-second delay before the menu, so a load that had been
  // started by mistake would be seen.
  Frames(300);
  EXPECT_EQ(Chain(), std::vector<int>{101});
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "安卓传来信息 广告 : 0"));
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 0);
}

TEST_F(StartScreenTest, DevelopmentBuildEntersInThreeSecondsWithoutARequest) {
  const std::uint64_t http_before = eng::HttpRequestsStarted();
  Start(1, "dev_server");
  // The development server skips the consent page and the chain, yet the menu still waits the
  // usual three seconds.
  EXPECT_FALSE(ui->pag_Protocol->ActiveSelf());
  EXPECT_NEAR(UntilMainMenu(), 3.0f, 0.1f);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
  EXPECT_TRUE(host->Requests().empty());
  EXPECT_EQ(eng::HttpRequestsStarted(), http_before);
  EXPECT_FALSE(LocalPrefs::HasKey("IsAgree")) << "only agreeing writes it";
}

TEST_F(StartScreenTest, NoticePageVariantsAndChannelTexts) {
  struct Case {
    int channel;
    // Channels 4 and 5 share the first variant with channel 1, and so do 0 and 7, which have no
    // image or protocol text of their own.
    int variant;           // the active one of the first three children
    const char* image;     // nullptr: none
    const char* protocol;  // nullptr: the generic text stays
  };
  const Case cases[] = {
      {1, 0, "oppoImage", "oppopro"},     {2, 1, "vivoImage", "vivopro"},     {3, 2, "hwImage", "huaweipro"},
      {4, 0, "ohayooImage", "ohayoopro"}, {5, 0, "xiaomiImage", "xiaomipro"}, {0, 0, nullptr, nullptr},
      {7, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    ResetPlatform();
    host_config.company = "某公司";
    host_config.qq = "QQ 123";
    Start(c.channel);
    const auto& pages = ui->pag_Advise->Children();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i]->ActiveSelf(), i == c.variant) << i;
    for (const char* name : {"oppoImage", "vivoImage", "hwImage", "ohayooImage", "xiaomiImage"}) {
      EXPECT_EQ(ui->pag_Advise->FindChild(name)->ActiveSelf(), c.image && std::string(name) == c.image) << name;
    }
    eng::Object* content = ui->rt_content->Owner();
    for (const char* name : {"oppopro", "vivopro", "huaweipro", "ohayoopro", "xiaomipro"}) {
      EXPECT_EQ(content->FindChild(name)->ActiveSelf(), c.protocol && std::string(name) == c.protocol) << name;
    }
    EXPECT_EQ(ui->text_protocol->Owner()->ActiveSelf(), c.protocol == nullptr);
    const std::string& text = ui->text_protocol->Text();
    // The placeholder must be filled in even when a channel's own protocol text is shown and this
    // label is hidden.
    EXPECT_EQ(text.find("@Pararm"), std::string::npos);
    EXPECT_NE(text.find("某公司"), std::string::npos);
    EXPECT_NE(text.find("QQ 123"), std::string::npos);
    EXPECT_TRUE(host->Requests().empty()) << "no consent yet";
    // Nobody agrees in this test, so the stored preferences need no clearing between cases; only
    // the shell's objects have to go.
    engine.DestroyNow(entry_root());
    engine.DestroyNow(engine.Find("/ADSDK"));
    engine.DestroyNow(engine.Find("/KivoGameObject4Platform"));
  }
}

// The age badge: child i-1 shows exactly when i is (rating - 4) / 4.
TEST_F(StartScreenTest, AgeBadgeRule) {
  Start(1);
  struct Case {
    int rating;
    int shown;  // 0-based badge, -1 none
  };
  // Integer division makes bands of four: 10 gives 6 / 4 = 1, badge 0, and 15 gives 11 / 4 = 2,
  // badge 1. 7 gives 0, and 20 gives 4, past the third badge, so both show none.
  const Case cases[] = {{8, 0}, {12, 1}, {16, 2}, {10, 0}, {15, 1}, {4, -1}, {7, -1}, {0, -1}, {-4, -1}, {20, -1}};
  const auto& badges = ui->age->Children();
  ASSERT_EQ(badges.size(), 3u);
  EXPECT_TRUE(badges[1]->ActiveSelf()) << "the shipped asset rates 12";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    ui->ageIndex = c.rating;
    // Called directly to work out the badges again for the new rating without restarting the
    // scene.
    ui->OnShow();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(badges[i]->ActiveSelf(), i == c.shown) << i;
  }
}

TEST_F(StartScreenTest, RightsLinesFromTheAssetAndAnEmptyOneHidesTheBlock) {
  Start(1);
  EXPECT_EQ(ui->adviseComp->Text(), "著作权人：沃纳克互娱（上海）有限公司");
  ASSERT_TRUE(ui->adviseNUM);
  EXPECT_EQ(ui->adviseNUM->Text(), "软件著作权登记号：2026SR0417263");
  EXPECT_TRUE(ui->adviseComp->Owner()->ActiveInHierarchy());
  ui->comp.clear();
  ui->OnShow();
  EXPECT_FALSE(ui->adviseComp->Owner()->ActiveSelf());
  // Checked through the hierarchy, since the number line may be hidden by a parent rather than
  // switched off itself; the company line above is switched off directly.
  EXPECT_FALSE(ui->adviseNUM->Owner()->ActiveInHierarchy());
}

// Outside input: a platform-info document that is no use still leaves the
// player a start screen, not a blank one.
TEST_F(StartScreenTest, ABrokenPlatformInfoStillShowsTheStartScreen) {
  class BrokenHost final : public eng::Host {
   public:
    void SendKivoMessageToPlatform(int, const std::optional<std::string>&) override { ++sent; }
    // Truncated JSON: the closing brace is missing, so parsing fails and an error is logged.
    std::string getInfo() override { return "{\"mServertype\": 5"; }
    int sent = 0;
  };
  auto h = std::make_unique<BrokenHost>();
  // Taken before the move hands ownership to the engine. The fixture's own host pointer stays null
  // in this test, so Sent() would be empty whatever happened; the counter is read instead.
  BrokenHost* broken = h.get();
  eng::InstallHost(engine, std::move(h));
  eng::LogCapture log;
  ASSERT_TRUE(engine.Scenes().LoadNow(0));
  Frames(60);
  ui = GameEntry::UI();
  EXPECT_GE(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_TRUE(ui->pag_Advise->ActiveInHierarchy());
  EXPECT_TRUE(ui->pag_Protocol->ActiveInHierarchy());
  ui->btn_ok->Click();
  EXPECT_EQ(broken->sent, 0) << "channel 0 has no chain";
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 0);
}

TEST_F(StartScreenTest, CloseButtonHidesTheProtocolPageAndScrollsBack) {
  LocalPrefs::SetInt("IsAgree", 1);
  Start(1);
  // With consent stored the page starts hidden, so it is opened and scrolled by hand to give the
  // close button something to undo.
  ui->pag_Protocol->SetActive(true);
  ui->rt_content->anchored_position = {0, 250};
  ui->btn_close->Click();
  EXPECT_FALSE(ui->pag_Protocol->ActiveSelf());
  EXPECT_FLOAT_EQ(ui->rt_content->anchored_position.y, 0);
}

}  // namespace
