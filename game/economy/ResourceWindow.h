#pragma once
// ResourceWindow: the balance panel. Two labels show Coin and Power, kept up
// to date through the balances' change events; two add buttons each open a
// prompt offering a rewarded video for 1000 coins or 1 power.
//
// Fields, set in the scene file: "powerResouceAddBtn", "coinResouceAddBtn"
// (buttons), "powerNum", "coinNum" (labels). Any may be empty.
// At its first frame it binds the buttons and subscribes RefreshUI to both
// change events (removed again when it is destroyed); each enable refreshes.
// A grant reads the balance when the video pays out, not when the button was
// pressed. Without the advert gate nothing is granted (an error is logged).
#include <functional>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"
#include "game/economy/ResourceMgr.h"

class ResourceWindow : public eng::Component {
 public:
  eng::Ref<eng::Button> powerResouceAddBtn;
  eng::Ref<eng::Button> coinResouceAddBtn;
  eng::Ref<eng::Label> powerNum;
  eng::Ref<eng::Label> coinNum;

  // Writes both balances into their labels (those that are present).
  void RefreshUI();
  // Opens the add-resource prompt for `kind`; another value does nothing.
  void AddResource(ResourceTypeEnum kind);

  void OnFirstFrame() override;
  void OnEnable() override;
  void OnDestroy() override;
  static void DescribeFields(eng::Fields<ResourceWindow>& f);

 private:
  bool subscribed_ = false;
};

// Asks the advert gate for a rewarded video whose payout runs `grant`;
// `caller` names the asker in the error logged when there is no gate.
void RewardThen(const char* caller, std::function<void()> grant);
