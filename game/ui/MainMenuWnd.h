#pragma once
// MainMenuWnd: the main menu's start and privacy buttons (fields "startBtn",
// "privacyBtn"; either may be empty), bound at its first frame.
//
// Start spends one power and loads the battle (index 2) through ScenarioMgr,
// once: later clicks of this menu do nothing (hasClick). With no power it
// raises the "体力不足" prompt, whose confirm asks for a rewarded video paying
// 1 power; a granted point does not start the battle.
// Privacy sends host message -2 (show the privacy policy) through the bridge.
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

class MainMenuWnd : public eng::Component {
 public:
  eng::Ref<eng::Button> startBtn;
  eng::Ref<eng::Button> privacyBtn;
  bool hasClick = false;  // a battle was started from this menu

  void StartBtnOnClick();
  void PrivacyBtnClick();

  void OnFirstFrame() override;
  static void DescribeFields(eng::Fields<MainMenuWnd>& f);
};

// The match's entry fee, for every button that starts a battle: with Power
// above 0, spends one and loads index 2 (true); else raises the "体力不足"
// prompt offering a video for 1 power (false).
bool PayAndStartBattle();
