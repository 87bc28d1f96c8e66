#pragma once
// FailWnd: the battle's fail window. Fields "leaveBtn", "restartBtn"
// (buttons; either may be empty), bound at its first frame.
//
// Each time the window comes on: a native advert of type Result (the time
// scale is left alone). Leave loads the main menu (index 1); restart zeroes
// the opponent count and loads the battle again (index 2), for no power.
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

class FailWnd : public eng::Component {
 public:
  eng::Ref<eng::Button> leaveBtn;
  eng::Ref<eng::Button> restartBtn;

  void LeaveBtnClick();
  void RestartBtnClick();

  void OnFirstFrame() override;
  void OnEnable() override;
  static void DescribeFields(eng::Fields<FailWnd>& f);
};
