/*
 * Switches the battle's windows on and off. The first frame sets the starting state, then ShowWnd
 * turns an enum value into one of the window fields, counts the request, logs it and activates the
 * object. PauseGame goes through the same path, so pauses are counted too.
 */
#include "game/ui/InGameGroup.h"

#include "engine/core/log.h"
#include "game/shell/ads/ADSDK.h"

const char* WndName(InGameWndEnum wnd) {
  switch (wnd) {
    case InGameWndEnum::WinWnd: return "WinWnd";
    case InGameWndEnum::FailWnd: return "FailWnd";
    case InGameWndEnum::PauseWnd: return "PauseWnd";
  }
  return "InGameWndEnum(?)";
}

namespace {
// An empty or dead reference is skipped, which is what lets a scene leave out some of the windows.
void SetActive(const eng::Ref<eng::Object>& wnd, bool active) {
  if (eng::Object* o = wnd.Get()) o->SetActive(active);
}
}  // namespace

void InGameGroup::OnFirstFrame() {
  SetActive(failWnd, false);
  SetActive(winWnd, false);
  SetActive(pauseWnd, false);
  auto* sdk = Vornak::ADParam::ADSDK::Instance();  // none (a battle started on its own): no chest
  SetActive(treasureWnd, sdk && sdk->CanOpenTreasure());
}

void InGameGroup::ShowWnd(InGameWndEnum _inGameWndEnum) {
  // Stays null for a value outside the switch, so such a request returns before it is counted or
  // logged.
  const eng::Ref<eng::Object>* wnd = nullptr;
  switch (_inGameWndEnum) {
    case InGameWndEnum::WinWnd: wnd = &winWnd; break;
    case InGameWndEnum::FailWnd: wnd = &failWnd; break;
    case InGameWndEnum::PauseWnd: wnd = &pauseWnd; break;
  }
  if (!wnd) return;
  // Counts requests, not changes on screen: asking twice for a window already on gives 2, and an
  // empty field still counts.
  ++shown_[_inGameWndEnum];
  eng::Log::Info("InGameGroup: show {}", WndName(_inGameWndEnum));
  SetActive(*wnd, true);
}

void InGameGroup::PauseGame() { ShowWnd(InGameWndEnum::PauseWnd); }

int InGameGroup::ShownCount(InGameWndEnum wnd) const {
  auto it = shown_.find(wnd);
  // Uses find because operator[] would insert an entry and cannot be called on a const map.
  return it == shown_.end() ? 0 : it->second;
}

void InGameGroup::DescribeFields(eng::Fields<InGameGroup>& f) {
  f.Add("winWnd", &InGameGroup::winWnd)
      .Add("failWnd", &InGameGroup::failWnd)
      .Add("pauseWnd", &InGameGroup::pauseWnd)
      .Add("treasureWnd", &InGameGroup::treasureWnd);
}
