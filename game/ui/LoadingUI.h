#pragma once
// The loading window: shown through the registry with a scene index, it loads
// that build index with activation held back, shows the progress in its
// slider and label ("45%"), and at 0.9 shows "加载完成", lets the scene
// activate and hides itself (and every registered window when the main menu,
// index 1, is loading).
//
// Its asset needs a label at "Background/Value" and a slider at
// "Background/Slider" (looked up inside the window itself).
#include <cstdint>
#include <string>

#include "engine/core/async.h"
#include "engine/core/routine.h"
#include "engine/ui/widgets.h"
#include "game/ui/UIBase.h"

class LoadingUI : public UIBase {
 public:
  eng::Ref<eng::Label> progress_value_text;
  eng::Ref<eng::Slider> progress_slider;
  std::int32_t sceneIndex = -1;

  // Stores the index and starts the progress routine; its first pass (load
  // begun, progress shown) runs inside the call. A refused load ends it at
  // once and the window keeps its initial display.
  void SetSceneIndex(int index);
  // The progress routine on an operation already begun (SetSceneIndex's load;
  // tests give their own).
  void Track(eng::AsyncOp op);

  void OnCreate() override;
  std::string MissingPart() const override;

  // The label's text for a progress of 0..1: progress x 100 in the general
  // format (at most seven significant digits, no trailing zeros) and "%".
  static std::string PercentText(float progress);

 private:
  eng::Routine Progress(eng::AsyncOp op);
};
