#pragma once
// The game as a player starts it, for the economy and the match windows: a
// settings store of its own, a stopped wall clock in UTC+8 on a Wednesday
// morning (the shipped advert record allows everything then), the entry
// scene with consent already given on the VIVO channel, its shell and advert
// gate kept, then the main menu. The desktop host answers only when told
// (VIVO: 205 is a rewarded video).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/wall_clock.h"
#include "game/economy/ResourceMgr.h"
#include "game/framework/LocalPrefs.h"
#include "game/ui/PromptManager.h"
#include "tests/game/shell/shell_fixture.h"

class EconomyFixture : public ShellFixture {
 protected:
  static constexpr int kVivoVideo = 205;

  EconomyFixture() {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    setenv("TZ", "CST-8", 1);  // no daylight saving, no zone files needed
    SetNow("2026-12-23 10:00:00");
    ResourceMgr::ResetInstanceForTests();
    PromptManager::ResetForTests();
  }
  ~EconomyFixture() override {
    PromptManager::ResetForTests();
    ResourceMgr::ResetInstanceForTests();
    eng::WallClock::UseSystem();
    if (saved_tz_)
      setenv("TZ", saved_tz_->c_str(), 1);
    else
      unsetenv("TZ");
  }
  void SetUp() override {}  // the entry scene itself, not the shell built in code

  static void SetNow(const std::string& local) {
    std::optional<std::int64_t> t = eng::WallClock::ParseLocal(local);
    ASSERT_TRUE(t.has_value()) << local;
    eng::WallClock::Set(*t);
  }

  // The entry scene, then the main menu with the shell and the gate kept.
  void StartMenu() {
    LocalPrefs::SetInt("IsAgree", 1);
    host_config.channel = 2;
    auto h = std::make_unique<eng::DesktopHost>(host_config);
    host = h.get();
    eng::InstallHost(engine, std::move(h));
    ASSERT_TRUE(engine.Scenes().LoadNow(0));
    Frames(1);
    engine.Find("/GameEntry")->KeepAcrossLoads();
    ASSERT_NE(Vornak::ADParam::ADSDK::Instance(), nullptr);
    ASSERT_TRUE(engine.Scenes().LoadNow(1));
    Frames(1);
  }
  // The battle scene, as the menu's start leaves it, after its first frame.
  void StartBattle() {
    StartMenu();
    ASSERT_TRUE(engine.Scenes().LoadNow(2));
    Frames(1);
  }

  // How many rewarded videos the host was asked for.
  int VideoRequests() const {
    int n = 0;
    for (int id : Sent()) n += id == kVivoVideo;
    return n;
  }
  // The button at `path` (a scene path from a root).
  eng::Button* ButtonAt(const std::string& path) {
    eng::Object* o = engine.Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->GetComponent<eng::Button>() : nullptr;
  }
  void Click(const std::string& path) {
    if (eng::Button* b = ButtonAt(path)) b->Click();
  }
  // The prompt box shown now for `title`, or nullptr.
  static PromptWnd* PromptShown(const std::string& title) {
    auto it = PromptManager::PromptWndDict.find(title);
    PromptWnd* w = it == PromptManager::PromptWndDict.end() ? nullptr : it->second.Get();
    return w && w->Owner()->ActiveSelf() ? w : nullptr;
  }
  float TimeScale() { return engine.GetClock().TimeScale(); }

 private:
  std::optional<std::string> saved_tz_;
};
