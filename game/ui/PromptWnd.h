#pragma once
// The prompt box: a title, a text, and either confirm and cancel buttons with
// callbacks, or no buttons, in which case it fades out by itself. Raised
// through PromptManager::SetPrompt; made from the asset "UI/Wnd/PromptWnd".
//
// Its timing runs on real time and frame counts, so it works while the game's
// time scale is 0: a box without buttons waits 1.5 s, then loses fadeSpeed
// hundredths of alpha per frame; once the alpha is 0.1 or less the end
// callback runs, and the box is hidden at the latest one frame later. A box
// closed by a button is hidden at the latest one frame after the click.
#include <string>

#include "engine/core/fields.h"
#include "engine/core/handler.h"
#include "engine/core/routine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

class PromptWnd : public eng::Component {
 public:
  float fadeSpeed = 5;                  // field "fadeSpeed": alpha lost per frame while fading, hundredths
  eng::Ref<eng::CanvasGroup> thisGroup;  // the CanvasGroup of its own object, taken at creation
  bool isFading = false;
  eng::Ref<eng::Label> titleText;      // field "titleText"
  eng::Ref<eng::Label> contentText;    // field "contentText"
  eng::Ref<eng::Button> closeBtn;      // field "closeBtn"
  eng::Ref<eng::Button> ConfirmBtn;    // field "ConfirmBtn"
  eng::Ref<eng::Button> CancleBtn;     // field "CancleBtn"

  // Fills and shows the box; see PromptManager::SetPrompt for the arguments.
  void SetPrompt(const std::string& _title, const std::string& _content, bool _hasBtn = false,
                 eng::Action _callBack = {}, eng::Action _confirmCallBack = {}, eng::Action _fadeEndCallBack = {},
                 bool isLogin = true);
  // Starts OnHideAnimation with no end callback.
  void ClosePromptWnd();

  eng::Routine OnHideDelayed(eng::Action _fadeEndCallBack);
  eng::Routine OnHideAnimation(eng::Action _fadeEndCallBack);

  // Empty when every part is set, else what is missing ("the label titleText").
  std::string MissingPart() const;

  void OnCreate() override;
  static void DescribeFields(eng::Fields<PromptWnd>& f);
};
