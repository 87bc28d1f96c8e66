// StartAll: the stand-alone notice-and-consent flow, on its shipped prefab
// over the entry scene (which keeps its own copy switched off).
#include "engine/core/data_file.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "game/framework/LocalPrefs.h"
#include "game/shell/StartAll.h"
#include "game/ui/PromptManager.h"
#include "tests/game/shell/shell_fixture.h"

using Vornak::ADParam::StartAll;

namespace {

// Replaces the base SetUp without calling it: the entry object comes with scene 0 rather than from
// BuildEntry. PromptManager's dictionary is static, so it is cleared on both sides of a test;
// otherwise a box from one test could be found by the next.
class StartAllTest : public ShellFixture {
 protected:
  void SetUp() override {
    PromptManager::ResetForTests();
    host_config.channel = 3;
    auto h = std::make_unique<eng::DesktopHost>(host_config);
    host = h.get();
    eng::InstallHost(engine, std::move(h));
    ASSERT_TRUE(engine.Scenes().LoadNow(0));
    Frames(1);
  }
  void TearDown() override { PromptManager::ResetForTests(); }

  // A copy of the prefab; its first frame runs in the next frame.
  StartAll* Make(bool in_advise = true, int age = -1) {
    auto prefab = engine.GetResources().LoadPrefab("UI/Shell/StartAll");
    EXPECT_TRUE(prefab);
    // InAdvise is set while the batch is still open, whereas age has to wait for EndBatch, because
    // creation would overwrite it. The default age of -1 keeps the asset's value; 0 counts as a
    // real age and is applied.
    engine.BeginBatch();
    eng::Object* root = eng::Instantiate(engine, *prefab).at(0);
    StartAll* s = root->GetComponent<StartAll>();
    s->InAdvise = in_advise;
    engine.EndBatch();
    if (age >= 0) s->age = age;  // after creation, which copies the asset's
    panel = s->StartAllPanel.Get();
    return s;
  }
  eng::Object* At(const char* path) { return panel->FindChild(path); }
  // Adding 0.5 before the cast rounds to the nearest frame instead of truncating a product that
  // lands just under a whole number: 2.9 s gives 174 frames and 0.2 s gives 12.
  void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }
  PromptWnd* Prompt(const std::string& title) {
    // Uses find, since operator[] would insert an empty entry for a title that has no box yet.
    auto it = PromptManager::PromptWndDict.find(title);
    return it == PromptManager::PromptWndDict.end() ? nullptr : it->second.Get();
  }

  eng::Object* panel = nullptr;
};

TEST_F(StartAllTest, FirstRunEmptiesTheStoreShowsThePrivacyPageAndAgreeingLoadsTheMenu) {
  LocalPrefs::SetInt("CurrentCoinNum", 5000);
  StartAll* s = Make();
  Frames(1);
  EXPECT_FALSE(LocalPrefs::HasKey("CurrentCoinNum")) << "the whole store is emptied";
  EXPECT_TRUE(At("advise")->ActiveSelf());
  EXPECT_FALSE(At("YS")->ActiveSelf());
  // Brackets the three-second notice: with the frame above this makes 175 frames, just short of
  // 180, and the next 0.2 s brings it to 187.
  Seconds(2.9f);
  EXPECT_FALSE(At("YS")->ActiveSelf());
  Seconds(0.2f);
  EXPECT_TRUE(At("YS")->ActiveSelf());
  EXPECT_FALSE(At("advise")->ActiveSelf());
  EXPECT_FALSE(eng::ConsentGate::IsOpen());

  At("YS/ysno")->GetComponent<eng::Button>()->Click();
  Frames(5);
  EXPECT_TRUE(panel->ActiveSelf()) << "disagreeing keeps the page";

  eng::LogCapture log;
  s->ysok->Click();
  EXPECT_EQ(LocalPrefs::GetInt("tavo", 0), 1);
  EXPECT_TRUE(eng::ConsentGate::IsOpen());
  EXPECT_FALSE(panel->ActiveSelf());
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "页面跳转2"));
  // The click asks for the scene change but does not finish it, so a few frames pass before the
  // active index is read.
  Frames(3);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
}

TEST_F(StartAllTest, ConsentStoredLoadsTheMenuAfterTheNoticeWithoutThePrivacyPage) {
  LocalPrefs::SetInt("tavo", 1);
  // The counterpart of the first run: with consent already stored, the coins must survive.
  LocalPrefs::SetInt("CurrentCoinNum", 5000);
  Make();
  Seconds(2.9f);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 0);
  EXPECT_FALSE(At("YS")->ActiveSelf());
  Seconds(0.3f);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum", 0), 5000);
}

TEST_F(StartAllTest, AcknowledgingStoresConsentAndClosesWithoutLoading) {
  StartAll* s = Make();
  Seconds(3.1f);
  s->ysknow->Click();
  EXPECT_EQ(LocalPrefs::GetInt("tavo", 0), 1);
  EXPECT_FALSE(panel->ActiveSelf());
  // Outlasts the notice's three seconds once more, so a load left pending by the acknowledgement
  // would show up here.
  Seconds(4);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 0);
}

TEST_F(StartAllTest, SwitchedOffItHidesThePanelAndDoesNothingElse) {
  LocalPrefs::SetInt("CurrentCoinNum", 5000);
  Make(/*in_advise=*/false);
  Seconds(4);
  EXPECT_FALSE(panel->ActiveSelf());
  EXPECT_EQ(LocalPrefs::GetInt("CurrentCoinNum", 0), 5000);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 0);
  // The shipped entry scene's own copy is switched off the same way.
  eng::Object* shipped = engine.Find("/StartAll/StartAllPanel");
  EXPECT_EQ(shipped, nullptr) << "inactive, so not found";
}

TEST_F(StartAllTest, BadgeAndTexts) {
  struct Case {
    int age;
    const char* shown;  // nullptr: none
  };
  for (const Case& c : {Case{16, "16"}, Case{12, "12"}, Case{8, "8"}, Case{10, nullptr}, Case{0, nullptr}}) {
    SCOPED_TRACE(c.age);
    Make(true, c.age);
    // The badge and the texts are read after the copy's first frame, which Make leaves to the
    // caller.
    Frames(1);
    for (const char* b : {"8", "12", "16"}) {
      // The null test comes first because comparing a std::string with a null pointer is
      // undefined. Ages must match exactly here: 10 shows no badge.
      EXPECT_EQ(At("advise/age")->FindChild(b)->ActiveSelf(), c.shown && std::string(b) == c.shown) << b;
    }
    EXPECT_EQ(At("advise/accession")->GetComponent<eng::Label>()->Text(), "软件著作权登记号：2026SR0417263");
    EXPECT_EQ(At("advise/company")->GetComponent<eng::Label>()->Text(), "著作权人：沃纳克互娱（上海）有限公司");
    const std::string& privacy = At("YS/Scroll View/Viewport/Text")->GetComponent<eng::Label>()->Text();
    // The word is a placeholder in the policy text; it must be gone and the company's name must
    // stand in its place.
    EXPECT_EQ(privacy.find("COMPANY"), std::string::npos);
    EXPECT_NE(privacy.find("沃纳克互娱（上海）有限公司"), std::string::npos);
    // Removes the whole copy, not just its panel, before the next case. From here until the next
    // Make, panel points at a destroyed object.
    engine.DestroyNow(panel->Parent());
  }
}

TEST_F(StartAllTest, PrivacyPolicyRequestLeavesBeforeConsent) {
  StartAll* s = Make();
  s->YSAgain();
  // Comparing the whole list also proves that nothing else was sent while the consent gate was
  // closed.
  ASSERT_EQ(Sent(), std::vector<int>{-2});
}

TEST_F(StartAllTest, HuaweiLoginResults) {
  StartAll* s = Make();
  Frames(1);
  eng::LogCapture log;
  s->HWLogin(false, true);
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "华为渠道开始登录"));
  PromptWnd* box = Prompt("提示");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->contentText->Text(), "需登录才可以进入游戏！");
  box->ConfirmBtn->Click();
  EXPECT_TRUE(box->Owner()->ActiveSelf()) << "the box stays on confirm";
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "页面跳转2"));
  EXPECT_FALSE(eng::QuitRequested());

  // The same box is used again, so the pointer from the first call stays good. Its text and its
  // confirm action must both be replaced: confirming now quits, where before it did not.
  s->HWLogin(false, false);
  EXPECT_EQ(box->contentText->Text(), "账号未实名认证，暂无法进入游戏");
  box->ConfirmBtn->Click();
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "退出"));
  EXPECT_TRUE(eng::QuitRequested());
}

TEST_F(StartAllTest, HuaweiLoginCancelExitsAndSuccessLoads) {
  StartAll* s = Make();
  Frames(1);
  s->HWLogin(false, true);
  Prompt("提示")->CancleBtn->Click();
  EXPECT_TRUE(eng::QuitRequested());

  // The quit request is process-wide and still set by the cancel above; it is cleared before the
  // successful login is tried.
  eng::ResetQuitRequest();
  eng::LogCapture log;
  s->HWLogin(true, true);
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "华为登陆成功，页面跳转"));
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "页面跳转"));
  EXPECT_FALSE(panel->ActiveSelf());
  Frames(3);
  EXPECT_EQ(engine.Scenes().ActiveIndex(), 1);
}

TEST_F(StartAllTest, AccountCancelledPrompt) {
  StartAll* s = Make();
  Frames(1);
  s->ExitGame();
  PromptWnd* box = Prompt("提示");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->contentText->Text(), "账号已注销！");
  box->ConfirmBtn->Click();
  Frames(2);
  // Unlike the login prompt, which stays open on confirm, this one goes away, and confirming it
  // does not ask to quit.
  EXPECT_FALSE(box->Owner()->ActiveSelf()) << "the box closes on confirm";
  EXPECT_FALSE(eng::QuitRequested());
}

}  // namespace
