#pragma once
// The player's action handlers. Sits on the player's puppet (the root that
// carries its PuppetCtrl); the scene's PlayerInput attaches the handlers to
// the actions of the player map (Move, Action1/2/3/5/8, Turn_Left/Right).
//
// Each physics step the stored move vector goes into the controller; after
// each frame's per-frame work a held turn key turns this object at 50 degrees
// per second of game time (Q wins when both are held); attack presses call
// PuppetAttack in the callback itself.
#include <cstdint>

#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/input/actions.h"

class PuppetCtrl;

class InputMono : public eng::Component {
 public:
  eng::Ref<PuppetCtrl> puppetCtrl;  // the player's controller, set in the scene
  eng::Vec2 moveValue;              // last move vector
  std::int32_t attackInt = 0;       // last attack number sent
  bool isQPressed = false;          // turn keys held
  bool isEPressed = false;

  void OnPhysicsStep() override;
  void OnAfterFrame() override;

  // Handlers, called on every callback of their action.
  void Move(const eng::ActionContext& context);     // moveValue = the 2D value ((0, 0) when canceled)
  void Attack1(const eng::ActionContext& context);  // attack number 1 when pressed
  void Attack2(const eng::ActionContext& context);  // 2
  void Attack3(const eng::ActionContext& context);  // 3
  void Attack5(const eng::ActionContext& context);  // 0
  void Attack8(const eng::ActionContext& context);  // 4
  void RotateY_Q(const eng::ActionContext& context);  // started sets isQPressed, canceled clears it
  void RotateY_E(const eng::ActionContext& context);

  static void DescribeFields(eng::Fields<InputMono>& f);

 private:
  void Attack(const eng::ActionContext& context, std::int32_t number);
  void RotateYAxis(float direction);  // direction × 50 × frame time degrees about own up
  void CtrlSet();                     // copies attackInt into the controller (no caller)
  bool HasController();

  bool missing_reported_ = false;
};
