#include "game/ui/UIBase.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/ui/UIManager.h"

void UIBase::Show() {
  Owner()->SetActive(true);
  Owner()->SetAsLastSibling();
  OnShow.Invoke();
}

void UIBase::Hide() { Owner()->SetActive(false); }

void UIBase::Close() {
  if (UIManager* m = UIManager::Instance.Get()) m->CloseUI(WindowName());
  // The window's own objects go at the end of the frame. Its asset stays in
  // the resource cache: the engine has no "release what nothing else holds",
  // and emptying the whole cache would hand later loads of assets still in
  // use fresh copies.
}

UIEventTrigger* UIBase::Register(const std::string& name) {
  eng::Object* target = Owner()->FindChild(name);
  if (!target) {
    eng::Log::Error("UIBase: window \"{}\" has no descendant \"{}\" to register", WindowName(), name);
    return nullptr;
  }
  return UIEventTrigger::Get(target);
}

UIEventTrigger* UIEventTrigger::Get(eng::Object* obj) {
  if (!obj) return nullptr;
  if (auto* t = obj->GetComponent<UIEventTrigger>()) return t;
  return obj->AddComponent<UIEventTrigger>();
}

void UIEventTrigger::OnPointerClick(eng::PointerEventData& e) {
  if (onClick) onClick(Owner(), e);
}
