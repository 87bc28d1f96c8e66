#pragma once
// The battle scene's window group. Until the battle windows exist it only
// logs each window it is asked to show, and counts them.
#include <map>

#include "game/framework/UIGroup.h"

class InGameGroup : public UIGroup {
 public:
  void ShowWnd(InGameWndEnum _inGameWndEnum) override;

  // How many times each window was asked for (tests, the headless report).
  int ShownCount(InGameWndEnum wnd) const;

 private:
  std::map<InGameWndEnum, int> shown_;
};

// "WinWnd", "FailWnd", "PauseWnd"; "InGameWndEnum(?)" for other values.
const char* WndName(InGameWndEnum wnd);
