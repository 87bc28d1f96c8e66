#pragma once
// The battle scene's window group (the current UIGroup while the battle runs).
// Fields, set in the scene file: "winWnd", "failWnd", "pauseWnd",
// "treasureWnd" (objects; any may be empty).
//
// First frame: switches off the fail, win and pause windows (in that order)
// and shows the treasure window exactly when the advert gate allows a chest
// (no gate: hidden). ShowWnd only switches the asked window on; the windows'
// own components do the rest (PauseWnd pauses, FailWnd asks for an advert).
// PauseGame is the pause button's operation ("PauseGame").
#include <map>

#include "engine/core/fields.h"
#include "game/framework/UIGroup.h"

class InGameGroup : public UIGroup {
 public:
  eng::Ref<eng::Object> winWnd;
  eng::Ref<eng::Object> failWnd;
  eng::Ref<eng::Object> pauseWnd;
  eng::Ref<eng::Object> treasureWnd;

  // Logs "InGameGroup: show <window>" and switches it on; other values do nothing.
  void ShowWnd(InGameWndEnum _inGameWndEnum) override;
  void PauseGame();

  void OnFirstFrame() override;
  static void DescribeFields(eng::Fields<InGameGroup>& f);

  // How many times each window was asked for (tests, the headless report).
  int ShownCount(InGameWndEnum wnd) const;

 private:
  std::map<InGameWndEnum, int> shown_;
};

// "WinWnd", "FailWnd", "PauseWnd"; "InGameWndEnum(?)" for other values.
const char* WndName(InGameWndEnum wnd);
