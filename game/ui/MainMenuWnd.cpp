/*
 * Handles the main menu's clicks and the entry fee for a battle. StartBtnOnClick leaves the
 * decision to PayAndStartBattle, which either takes the fee and loads the scene or raises a
 * prompt, and its result decides whether the menu locks itself.
 */
#include "game/ui/MainMenuWnd.h"

#include <optional>

#include "engine/core/log.h"
#include "game/economy/ResourceMgr.h"
#include "game/economy/ResourceWindow.h"
#include "game/scenes/ScenarioMgr.h"
#include "game/shell/CommonSDKComponent.h"
#include "game/shell/GameEntry.h"
#include "game/ui/PromptManager.h"

bool PayAndStartBattle() {
  ResourceMgr& r = ResourceMgr::Instance();
  if (r.Power() <= 0) {
    PromptManager::SetPrompt("体力不足", "是否观看广告\n增加 1 点体力值", true, {}, [] {
      // Runs later, on confirm, so the inner callback fetches the manager again and adds to the
      // power held at that moment, not to the value tested above.
      RewardThen("MainMenuWnd", [] {
        ResourceMgr& res = ResourceMgr::Instance();
        res.SetPower(ResourceMgr::Plus(res.Power(), 1));
      });
    });
    return false;
  }
  // The test above guarantees at least 1 here, so the result cannot go below 0: power 1 becomes 0
  // and the battle loads.
  r.SetPower(r.Power() - 1);
  ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainScene);
  return true;
}

void MainMenuWnd::OnFirstFrame() {
  if (eng::Button* b = startBtn.Get()) b->onClick.AddListener(eng::Action::Bind(this, &MainMenuWnd::StartBtnOnClick));
  if (eng::Button* b = privacyBtn.Get()) b->onClick.AddListener(eng::Action::Bind(this, &MainMenuWnd::PrivacyBtnClick));
}

void MainMenuWnd::StartBtnOnClick() {
  if (hasClick) return;
  // Locks only after a paid start. A refusal leaves the button working, so the player can earn a
  // point and press again.
  if (PayAndStartBattle()) hasClick = true;
}

void MainMenuWnd::PrivacyBtnClick() {
  if (CommonSDKComponent* bridge = Vornak::GameEntry::CommonSDK()) {
    bridge->SendKivoMessageToPlatform(-2, std::nullopt);
  } else {
    eng::Log::Warning("MainMenuWnd: no host bridge (the game did not start from the entry scene); no privacy policy");
  }
}

void MainMenuWnd::DescribeFields(eng::Fields<MainMenuWnd>& f) {
  f.Add("startBtn", &MainMenuWnd::startBtn).Add("privacyBtn", &MainMenuWnd::privacyBtn);
}
