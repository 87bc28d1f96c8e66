/*
 * Fail window logic: it binds its two buttons once, requests an advert on each enable, and leaves
 * through ScenarioMgr::LoadScene, to the menu or back into the battle.
 */
#include "game/ui/FailWnd.h"

#include "game/combat/M1_Mgr.h"
#include "game/scenes/ScenarioMgr.h"
#include "game/shell/ads/ADSDK.h"

void FailWnd::OnFirstFrame() {
  if (eng::Button* b = leaveBtn.Get()) b->onClick.AddListener(eng::Action::Bind(this, &FailWnd::LeaveBtnClick));
  if (eng::Button* b = restartBtn.Get()) b->onClick.AddListener(eng::Action::Bind(this, &FailWnd::RestartBtnClick));
}

void FailWnd::OnEnable() {
  if (auto* sdk = Vornak::ADParam::ADSDK::Instance()) sdk->ShowNativeAd(Vornak::ADParam::NativeType::Result);
}

void FailWnd::LeaveBtnClick() { ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainMenu); }

void FailWnd::RestartBtnClick() {
  // Zeroed before the load, so the new battle does not begin with the opponents left over from the
  // lost one.
  M1_Mgr::SetAiAmount(0);
  ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainScene);
}

void FailWnd::DescribeFields(eng::Fields<FailWnd>& f) {
  f.Add("leaveBtn", &FailWnd::leaveBtn).Add("restartBtn", &FailWnd::restartBtn);
}
