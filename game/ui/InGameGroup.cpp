#include "game/ui/InGameGroup.h"

#include "engine/core/log.h"

const char* WndName(InGameWndEnum wnd) {
  switch (wnd) {
    case InGameWndEnum::WinWnd: return "WinWnd";
    case InGameWndEnum::FailWnd: return "FailWnd";
    case InGameWndEnum::PauseWnd: return "PauseWnd";
  }
  return "InGameWndEnum(?)";
}

void InGameGroup::ShowWnd(InGameWndEnum _inGameWndEnum) {
  ++shown_[_inGameWndEnum];
  eng::Log::Info("InGameGroup: show {}", WndName(_inGameWndEnum));
}

int InGameGroup::ShownCount(InGameWndEnum wnd) const {
  auto it = shown_.find(wnd);
  return it == shown_.end() ? 0 : it->second;
}
