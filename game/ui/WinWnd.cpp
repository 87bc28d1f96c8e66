/*
 * Binds the two buttons to handlers that share hasClick, so once one of them has begun a load,
 * later clicks on either are ignored.
 */
#include "game/ui/WinWnd.h"

#include "game/scenes/ScenarioMgr.h"
#include "game/ui/MainMenuWnd.h"

void WinWnd::OnFirstFrame() {
  if (eng::Button* b = menuBtn.Get()) b->onClick.AddListener(eng::Action::Bind(this, &WinWnd::MenuBtnClick));
  if (eng::Button* b = againBtn.Get()) b->onClick.AddListener(eng::Action::Bind(this, &WinWnd::AgainBtnClick));
}

void WinWnd::MenuBtnClick() {
  if (hasClick) return;
  hasClick = true;
  ScenarioMgr::Instance()->LoadScene(ScenarioEnum::MainMenu);
}

void WinWnd::AgainBtnClick() {
  if (hasClick) return;
  // The flag is set only on success, so a refused start leaves both buttons working.
  if (PayAndStartBattle()) hasClick = true;
}

void WinWnd::DescribeFields(eng::Fields<WinWnd>& f) {
  f.Add("menuBtn", &WinWnd::menuBtn).Add("againBtn", &WinWnd::againBtn);
}
