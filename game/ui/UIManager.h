#pragma once
// The window registry: windows made on demand from the assets under "UI/",
// addressed by name, shown, hidden and closed. One manager per process (a
// later copy destroys itself); it survives scene loads.
//
//   UIManager::Instance->ShowUI<LoadingUI>("LoadingUI", 2);   // shows it and loads build index 2
//
// New windows go under canvasTf, the scene's "CanvasUI" object; when that
// object has gone with its scene, the next scene's "CanvasUI" is taken.
// Windows destroyed without CloseUI (with their scene, say) are dropped from
// the registry before every operation.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/fields.h"
#include "engine/core/handler.h"
#include "engine/core/object.h"
#include "game/ui/UIBase.h"

class UIManager : public eng::Component {
 public:
  static inline eng::Ref<UIManager> Instance;

  eng::Ref<eng::Object> canvasTf;             // field "canvasTf"
  std::vector<eng::Ref<UIBase>> exclusiveUIs;  // field "exclusiveUIs": hidden by ShowExclusiveUI

  // Finds the window, or makes it from "UI/<uiName>" (a copy under canvasTf,
  // named uiName, with a new T on it; visible as the asset was made, no
  // OnShow), else Show()s it. With an index other than -1 the window must be a
  // LoadingUI, which then loads that build index. Then the callback. nullptr,
  // with an error, when the asset is missing or the window lacks a part; nothing is registered.
  template <class T>
  UIBase* ShowUI(const std::string& uiName, int index = -1, eng::Action onShowCallback = {}) {
    return ShowUIWith(uiName, index, std::move(onShowCallback), [](eng::Object& o) -> UIBase* { return o.AddComponent<T>(); });
  }
  // Hides every live window of exclusiveUIs, then ShowUI<T>(uiName).
  template <class T>
  void ShowExclusiveUI(const std::string& uiName) {
    HideExclusive();
    ShowUI<T>(uiName);
  }

  void HideUI(const std::string& uiName);
  void CloseUI(const std::string& uiName);
  void HideAllUI();
  void CloseAllUI();
  // The first registered window of that name (exact, case-sensitive); nullptr when none.
  UIBase* Find(const std::string& uiName);
  template <class T>
  T* GetUI(const std::string& uiName) {
    UIBase* w = Find(uiName);
    return w ? w->Owner()->GetComponent<T>() : nullptr;
  }
  // The registered windows whose own active flag is set, in registry order.
  std::vector<UIBase*> GetActiveUIs();
  std::size_t RegisteredCount();

  void OnCreate() override;
  static void DescribeFields(eng::Fields<UIManager>& f);

 private:
  UIBase* ShowUIWith(const std::string& uiName, int index, eng::Action onShowCallback,
                     const std::function<UIBase*(eng::Object&)>& add_window);
  void HideExclusive();
  void Prune();
  eng::Object* Canvas();

  std::vector<eng::Ref<UIBase>> uiList;
};
