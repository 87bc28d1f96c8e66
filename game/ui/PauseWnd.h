#pragma once
// PauseWnd: the battle's pause window. Fields "resumeBtn", "returnMenuBtn"
// (buttons), bound at its first frame.
//
// Each time the window comes on: time scale 0, then a native advert of type
// Pause. Each time it goes off (also with its scene): time scale 1. Resume
// switches the window off; return loads the main menu (index 1), the game
// staying paused until the battle scene is gone.
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/ui/widgets.h"

class PauseWnd : public eng::Component {
 public:
  eng::Ref<eng::Button> resumeBtn;
  eng::Ref<eng::Button> returnMenuBtn;

  void ResumeBtnClick();
  void ReturnMenuBtnClick();

  void OnFirstFrame() override;
  void OnEnable() override;
  void OnDisable() override;
  static void DescribeFields(eng::Fields<PauseWnd>& f);
};
