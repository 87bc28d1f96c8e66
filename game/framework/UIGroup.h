#pragma once
// Window groups: a scene may carry one group that opens its windows by number.
// The group created last is UIMgr::CurrentUIGroup; combat asks it for the win
// and fail windows.
#include <cstdint>

#include "engine/core/object.h"
#include "game/framework/Singleton.h"

enum class InGameWndEnum : std::int32_t { WinWnd = 0, FailWnd = 1, PauseWnd = 2 };

class UIGroup : public eng::Component {
 public:
  // Becomes the current group.
  void OnCreate() override;
  // Opens the window; nothing in the base.
  virtual void ShowWnd(InGameWndEnum _inGameWndEnum) { (void)_inGameWndEnum; }
};

class UIMgr : public SingletonClass<UIMgr> {
 public:
  // The group created last; empty before any, and empty again once that group is
  // destroyed (the next group created replaces it).
  static inline eng::Ref<UIGroup> CurrentUIGroup;
};
