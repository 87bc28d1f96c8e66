/*
 * Keeps the list of named windows and carries out requests to show, hide, close and look them up.
 * Showing a name that is not listed loads its prefab, copies it under the canvas, adds the window
 * component and checks the copy, and only a copy that passes joins the list. Windows can also be
 * destroyed behind the manager's back, so lookups and bulk operations on the list prune it first.
 */
#include "game/ui/UIManager.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/ui/LoadingUI.h"
#include "game/ui/WindowAsset.h"

void UIManager::OnCreate() {
  // A second manager leaves before it touches Instance or asks to survive loads, so the live one
  // and its list stay as they are.
  if (UIManager* live = Instance.Get(); live && live != this) {
    GetEngine().Destroy(Owner());  // at the end of the frame
    return;
  }
  if (!canvasTf) canvasTf = GetEngine().Find("CanvasUI");
  Instance = this;
  Owner()->KeepAcrossLoads();
  uiList.clear();
}

void UIManager::DescribeFields(eng::Fields<UIManager>& f) {
  f.Add("canvasTf", &UIManager::canvasTf).Add("exclusiveUIs", &UIManager::exclusiveUIs);
}

void UIManager::Prune() {
  // Destroy acts at the end of the frame, so a window closed in this frame still has a live
  // reference. Counting it as gone lets the same name be made afresh at once.
  std::erase_if(uiList, [](const eng::Ref<UIBase>& w) { return !w || w->Owner()->IsDestroyPending(); });
}

eng::Object* UIManager::Canvas() {
  eng::Object* c = canvasTf.Get();
  if (!c || c->IsDestroyPending()) canvasTf = c = GetEngine().Find("CanvasUI");
  return c;
}

UIBase* UIManager::Find(const std::string& uiName) {
  Prune();
  for (const auto& w : uiList) {
    if (w->WindowName() == uiName) return w.Get();
  }
  return nullptr;
}

UIBase* UIManager::ShowUIWith(const std::string& uiName, int index, eng::Action onShowCallback,
                              const std::function<UIBase*(eng::Object&)>& add_window) {
  UIBase* window = Find(uiName);
  if (!window) {
    const std::string path = "UI/" + uiName;
    eng::Resources& res = GetEngine().GetResources();
    // Nothing has been created yet at this point, so a missing asset or canvas needs no cleanup.
    if (!res.LoadPrefab(path)) return nullptr;  // the one error names the asset and why
    eng::Object* canvas = Canvas();
    if (!canvas) {
      eng::Log::Error("UIManager: no \"CanvasUI\" to put window \"{}\" under; nothing is shown", uiName);
      return nullptr;
    }
    eng::Object* copy = res.Instantiate(path, canvas);
    if (!copy) return nullptr;
    copy->SetName(uiName);
    if (copy->GetComponent<UIBase>()) {
      eng::Log::Error("window asset \"{}\" carries a window component of its own (the manager adds it); the window is left out",
                      path);
      GetEngine().DestroyNow(copy);
      return nullptr;
    }
    window = add_window(*copy);
    // MissingPart is asked of the component just added, so add_window must not return null.
    if (!CheckWindowAsset(*copy, path, window->MissingPart())) {
      GetEngine().DestroyNow(copy);
      return nullptr;
    }
    uiList.push_back(window);
  } else {
    window->Show();
  }
  // A window that is not a LoadingUI only logs the error: it stays registered, the callback still
  // runs and the window is returned.
  if (index != -1) {
    if (auto* loading = dynamic_cast<LoadingUI*>(window)) {
      loading->SetSceneIndex(index);
    } else {
      eng::Log::Error("未定义LoadingUI界面，无法设置场景索引。window \"{}\" is not a LoadingUI", uiName);
    }
  }
  if (onShowCallback) onShowCallback();
  return window;
}

void UIManager::HideExclusive() {
  for (const auto& w : exclusiveUIs) {
    if (UIBase* live = w.Get()) live->Hide();
  }
}

void UIManager::HideUI(const std::string& uiName) {
  if (UIBase* w = Find(uiName)) w->Hide();
}

void UIManager::CloseUI(const std::string& uiName) {
  UIBase* w = Find(uiName);
  if (!w) return;
  // Find took the window from uiList, so the search succeeds and erase gets a valid position.
  uiList.erase(std::find(uiList.begin(), uiList.end(), eng::Ref<UIBase>(w)));
  GetEngine().Destroy(w->Owner());
}

void UIManager::HideAllUI() {
  Prune();
  // Walking a copy keeps the loop valid if an override closes a window and so changes uiList.
  auto windows = uiList;  // Hide may be overridden to do more
  for (const auto& w : windows) {
    if (UIBase* live = w.Get()) live->Hide();
  }
}

void UIManager::CloseAllUI() {
  Prune();
  for (auto it = uiList.rbegin(); it != uiList.rend(); ++it) {
    if (UIBase* live = it->Get()) GetEngine().Destroy(live->Owner());
  }
  uiList.clear();
}

std::vector<UIBase*> UIManager::GetActiveUIs() {
  Prune();
  std::vector<UIBase*> out;
  for (const auto& w : uiList) {
    if (w->Owner()->ActiveSelf()) out.push_back(w.Get());
  }
  return out;
}

std::size_t UIManager::RegisteredCount() {
  Prune();
  return uiList.size();
}
