#include "game/ui/UIBase.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "game/ui/UIManager.h"

void UIBase::Show() {
  Owner()->SetActive(true);
  Owner()->SetAsLastSibling();
  OnShow.Invoke();
}

void UIBase::Hide() { Owner()->SetActive(false); }

void UIBase::Close() {
  eng::Engine& engine = GetEngine();
  if (UIManager* m = UIManager::Instance.Get()) m->CloseUI(WindowName());
  // What the closed window held is released once nothing else holds it.
  engine.GetResources().ClearCache();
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
