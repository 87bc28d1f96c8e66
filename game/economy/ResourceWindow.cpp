/*
 * Shows the two balances and offers adverts for more. Control runs in a ring: a button opens a
 * prompt, the prompt's callback asks the advert gate, the payout sets the balance, and the
 * balance's change event brings RefreshUI back to the labels.
 */
#include "game/economy/ResourceWindow.h"

#include <string>

#include "game/shell/ads/ADSDK.h"
#include "game/ui/PromptManager.h"

void RewardThen(const char* caller, std::function<void()> grant) {
  if (auto* sdk = Vornak::ADParam::ADSDK::InstanceOrLog(caller)) sdk->Reward(std::move(grant));
}

void ResourceWindow::OnFirstFrame() {
  if (eng::Button* b = powerResouceAddBtn.Get()) {
    b->onClick.AddListener([this] { AddResource(ResourceTypeEnum::Power); });
  }
  if (eng::Button* b = coinResouceAddBtn.Get()) {
    b->onClick.AddListener([this] { AddResource(ResourceTypeEnum::Coin); });
  }
  ResourceMgr& r = ResourceMgr::Instance();
  r.OnCoinChange.Add(eng::Action::Bind(this, &ResourceWindow::RefreshUI));
  r.OnPowerChange.Add(eng::Action::Bind(this, &ResourceWindow::RefreshUI));
  subscribed_ = true;
}

// Subscribing writes no text, so the labels get their starting values here.
void ResourceWindow::OnEnable() { RefreshUI(); }

void ResourceWindow::OnDestroy() {
  // A window destroyed before its first frame has nothing to remove, which subscribed_ records.
  ResourceMgr* r = subscribed_ ? ResourceMgr::IfMade() : nullptr;
  if (!r) return;
  r->OnCoinChange.Remove(eng::Action::Bind(this, &ResourceWindow::RefreshUI));
  r->OnPowerChange.Remove(eng::Action::Bind(this, &ResourceWindow::RefreshUI));
}

void ResourceWindow::RefreshUI() {
  const ResourceMgr& r = ResourceMgr::Instance();
  if (eng::Label* l = powerNum.Get()) l->SetText(std::to_string(r.Power()));
  if (eng::Label* l = coinNum.Get()) l->SetText(std::to_string(r.Coin()));
}

void ResourceWindow::AddResource(ResourceTypeEnum kind) {
  switch (kind) {
    case ResourceTypeEnum::Coin:
      // Neither callback captures the window, so the payout does not depend on the panel still
      // existing. The amount stands both in the prompt text and in the call, and the two must
      // change together.
      PromptManager::SetPrompt("增加金币", "是否观看广告\n增加 1000 金币", true, {}, [] {
        RewardThen("ResourceWindow", [] {
          ResourceMgr& r = ResourceMgr::Instance();
          r.SetCoin(ResourceMgr::Plus(r.Coin(), 1000));
        });
      });
      return;
    case ResourceTypeEnum::Power:
      PromptManager::SetPrompt("增加体力", "是否观看广告\n增加 1 点体力", true, {}, [] {
        RewardThen("ResourceWindow", [] {
          ResourceMgr& r = ResourceMgr::Instance();
          r.SetPower(ResourceMgr::Plus(r.Power(), 1));
        });
      });
      return;
  }
}

void ResourceWindow::DescribeFields(eng::Fields<ResourceWindow>& f) {
  f.Add("powerResouceAddBtn", &ResourceWindow::powerResouceAddBtn)
      .Add("coinResouceAddBtn", &ResourceWindow::coinResouceAddBtn)
      .Add("powerNum", &ResourceWindow::powerNum)
      .Add("coinNum", &ResourceWindow::coinNum);
}
