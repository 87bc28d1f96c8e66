#pragma once
// Registry windows and click triggers.
//
// UIBase: the base of every window the UIManager makes from an asset under
// "UI/"; the window's name is its object's name. Show activates it, moves it
// above its siblings and raises OnShow; Hide deactivates it; Close ends it
// through the manager.
// UIEventTrigger: calls onClick with the object and the pointer data when a
// pointer is pressed and released on its object (which needs a graphic that
// pointers hit, on itself or a child).
#include <string>

#include "engine/core/handler.h"
#include "engine/core/object.h"
#include "engine/ui/events.h"

class UIEventTrigger;

class UIBase : public eng::Component {
 public:
  eng::Event<> OnShow;

  virtual void Show();
  virtual void Hide();
  // Unregisters and destroys the window (UIManager::CloseUI).
  virtual void Close();

  // The UIEventTrigger of the descendant at `name` ("Background/Start"), added
  // when it has none. nullptr, with an error naming the window and the path,
  // when there is no such descendant.
  UIEventTrigger* Register(const std::string& name);

  const std::string& WindowName() const { return Owner()->Name(); }

  // Empty when the window has every part it needs, else what is missing
  // (checked when the manager makes it; a window lacking a part is not kept).
  virtual std::string MissingPart() const { return {}; }
};

class UIEventTrigger : public eng::Component, public eng::PointerClickHandler {
 public:
  eng::Handler<eng::Object*, eng::PointerEventData&> onClick;

  // The trigger on `obj`, added first when it has none; nullptr for a null object.
  static UIEventTrigger* Get(eng::Object* obj);

  void OnPointerClick(eng::PointerEventData& e) override;
};
