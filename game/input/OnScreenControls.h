#pragma once
// Touch play: on-screen controls that imitate a gamepad, so the player map's
// gamepad bindings work with fingers or the mouse. OnScreenControls sits on
// the controls' root and owns one virtual gamepad ("On-screen gamepad"),
// added to the input system at the first touch and removed with the
// controls; OnScreenStick (a knob) and OnScreenButton below it write its
// controls, through the same queue as every other device, so the puppet is
// driven by the actions as with a real pad. Each control follows its own
// pointer: a stick and a button can be held by two fingers at once.
#include <string>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/events.h"

class OnScreenControls : public eng::Component {
 public:
  // The virtual gamepad's device id (added on first use).
  int GamepadId();
  void OnDestroy() override;

 private:
  int pad_ = -1;
};

// A stick knob: the pointer's offset from the knob's rest centre, over
// movementRange (canvas units) and at most 1 long, is the stick's value.
class OnScreenStick : public eng::Component,
                      public eng::PointerDownHandler,
                      public eng::PointerUpHandler,
                      public eng::DragHandler {
 public:
  std::string controlPath = "<Gamepad>/leftStick";
  float movementRange = 100;

  void OnFirstFrame() override;  // takes the rest centre
  void OnPointerDown(eng::PointerEventData& e) override { Feed(e.position); }
  void OnDrag(eng::PointerEventData& e) override { Feed(e.position); }
  void OnEndDrag(eng::PointerEventData&) override { Release(); }
  void OnPointerUp(eng::PointerEventData&) override { Release(); }
  void OnDisable() override { Release(); }

  static void DescribeFields(eng::Fields<OnScreenStick>& f);

 private:
  void Feed(eng::Vec2 pointer);
  void Release();
  void Send(eng::Vec2 value);
  eng::Vec2 origin_;
  bool held_ = false;
};

// A button: held while a pointer that went down on it stays down.
class OnScreenButton : public eng::Component, public eng::PointerDownHandler, public eng::PointerUpHandler {
 public:
  std::string controlPath = "<Gamepad>/buttonSouth";

  void OnPointerDown(eng::PointerEventData&) override { Send(1); }
  void OnPointerUp(eng::PointerEventData&) override { Send(0); }
  void OnDisable() override;

  static void DescribeFields(eng::Fields<OnScreenButton>& f);

 private:
  void Send(float value);
  bool held_ = false;
};
