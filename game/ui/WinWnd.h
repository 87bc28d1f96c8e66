#pragma once
// WinWnd: the battle's win window. Fields "menuBtn", "againBtn" (buttons;
// either may be empty), bound at its first frame.
//
// Menu loads the main menu (index 1). Again plays another battle for one
// power, as the menu's start does (PayAndStartBattle): with no power it
// raises the "体力不足" prompt instead. Once a battle load has begun, further
// clicks do nothing.
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

class WinWnd : public eng::Component {
 public:
  eng::Ref<eng::Button> menuBtn;
  eng::Ref<eng::Button> againBtn;
  bool hasClick = false;  // a battle or the menu is loading

  void MenuBtnClick();
  void AgainBtnClick();

  void OnFirstFrame() override;
  static void DescribeFields(eng::Fields<WinWnd>& f);
};
