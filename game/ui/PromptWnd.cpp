/*
 * Fills, shows and hides one prompt box. SetPrompt sets the text and either wires the buttons or
 * starts OnHideDelayed; both ways out end in OnHideAnimation. The isFading flag steers that
 * routine: while set it lowers alpha frame by frame, and while clear it switches the box off
 * without a fade.
 */
#include "game/ui/PromptWnd.h"

void PromptWnd::OnCreate() {
  thisGroup = GetComponent<eng::CanvasGroup>();
  const eng::Action close = eng::Action::Bind(this, &PromptWnd::ClosePromptWnd);
  if (CancleBtn) CancleBtn->onClick.AddListener(close);
  if (closeBtn) closeBtn->onClick.AddListener(close);
}

// Names the first gap found, or returns empty text. The CanvasGroup is looked up directly, so
// thisGroup need not be set yet.
std::string PromptWnd::MissingPart() const {
  if (!titleText) return "the label titleText";
  if (!contentText) return "the label contentText";
  if (!closeBtn) return "the button closeBtn";
  if (!ConfirmBtn) return "the button ConfirmBtn";
  if (!CancleBtn) return "the button CancleBtn";
  if (!GetComponent<eng::CanvasGroup>()) return "a CanvasGroup on its root";
  return {};
}

void PromptWnd::SetPrompt(const std::string& _title, const std::string& _content, bool _hasBtn,
                          eng::Action _callBack, eng::Action _confirmCallBack, eng::Action _fadeEndCallBack,
                          bool isLogin) {
  if (!MissingPart().empty()) return;  // PromptManager never keeps such a window
  titleText->SetText(_title);
  contentText->SetText(_content);
  closeBtn->Owner()->SetActive(false);
  ConfirmBtn->Owner()->SetActive(_hasBtn);
  CancleBtn->Owner()->SetActive(_hasBtn);
  Owner()->SetAsLastSibling();
  // Comes before StartRoutine below, which needs the box to be active.
  Owner()->SetActive(true);
  if (!thisGroup) thisGroup = GetComponent<eng::CanvasGroup>();
  // A box that faded out earlier was left at about 0.1 or less, so reuse has to restore full
  // opacity.
  thisGroup->alpha = 1;

  if (!_hasBtn) {
    StartRoutine(OnHideDelayed(std::move(_fadeEndCallBack)));
    return;  // the buttons keep their handlers
  }

  const eng::Action close = eng::Action::Bind(this, &PromptWnd::ClosePromptWnd);
  eng::ClickEvent& confirm = ConfirmBtn->onClick;
  // A reused box still carries the previous prompt's handlers; without clearing them one click
  // would run old callbacks as well.
  confirm.RemoveAllListeners();
  if (_callBack) confirm.AddListener(_callBack);
  if (isLogin) {
    confirm.AddListener(close);
  } else {
    confirm.RemoveAllListeners();  // drops _callBack too
  }
  confirm.AddListener([cb = std::move(_confirmCallBack)] {
    if (cb) cb();
  });

  CancleBtn->onClick.RemoveAllListeners();
  closeBtn->onClick.RemoveAllListeners();
  CancleBtn->onClick.AddListener(close);
  closeBtn->onClick.AddListener(close);

  if (_fadeEndCallBack) {
    CancleBtn->onClick.RemoveAllListeners();
    closeBtn->onClick.RemoveAllListeners();
    eng::Action fade_end = [cb = std::move(_fadeEndCallBack)] { cb(); };
    CancleBtn->onClick.AddListener(fade_end);
    closeBtn->onClick.AddListener(fade_end);
  }
}

void PromptWnd::ClosePromptWnd() { StartRoutine(OnHideAnimation({})); }

eng::Routine PromptWnd::OnHideDelayed(eng::Action _fadeEndCallBack) {
  // Set before the wait, so the hide started afterwards takes the fading branch.
  isFading = true;
  co_await eng::WaitRealSeconds(1.5f);
  StartRoutine(OnHideAnimation(std::move(_fadeEndCallBack)));
}

eng::Routine PromptWnd::OnHideAnimation(eng::Action _fadeEndCallBack) {
  while (true) {
    if (isFading) {
      // The step is per frame, not per second: with fadeSpeed 2 alpha loses 0.02 a frame and needs
      // about 45 frames to get from 1 to 0.1, so the duration follows the frame rate.
      if (eng::CanvasGroup* g = thisGroup.Get()) g->alpha += fadeSpeed * -0.01f;
      co_await eng::NextFrame();
      eng::CanvasGroup* g = thisGroup.Get();
      if (!g || g->alpha <= 0.1f) {
        // Runs while the box is still active; clearing the flag afterwards sends the next pass to
        // the branch that hides it.
        if (_fadeEndCallBack) _fadeEndCallBack();
        isFading = false;
      }
    } else {
      co_await eng::WaitUntil([this] { return !isFading; });
      // isFading is false once the wait ends, so this switches the box off.
      Owner()->SetActive(isFading);
      co_return;
    }
  }
}

// thisGroup is not listed because the code fetches it from the box's own object.
void PromptWnd::DescribeFields(eng::Fields<PromptWnd>& f) {
  f.Add("fadeSpeed", &PromptWnd::fadeSpeed)
      .Add("titleText", &PromptWnd::titleText)
      .Add("contentText", &PromptWnd::contentText)
      .Add("closeBtn", &PromptWnd::closeBtn)
      .Add("ConfirmBtn", &PromptWnd::ConfirmBtn)
      .Add("CancleBtn", &PromptWnd::CancleBtn);
}
