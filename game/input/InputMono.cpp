/*
 * Turns input callbacks into puppet control at different moments. Moves and turn keys only store
 * state, which the physics step and the after-frame step then apply, while an attack goes to the
 * controller inside its callback. Code that uses the controller asks HasController first, so an
 * unset reference is reported instead of followed.
 */
#include "game/input/InputMono.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/combat/PuppetCtrl.h"

namespace {
constexpr float kTurnRate_degps = 50.0f;
}

void InputMono::DescribeFields(eng::Fields<InputMono>& f) {
  f.Add("puppetCtrl", &InputMono::puppetCtrl)
      .Add("moveValue", &InputMono::moveValue)
      .Add("attackInt", &InputMono::attackInt)
      .Add("isQPressed", &InputMono::isQPressed)
      .Add("isEPressed", &InputMono::isEPressed);
}

// The flag limits the error to one per component; without it OnPhysicsStep would log at every
// step.
bool InputMono::HasController() {
  if (puppetCtrl) return true;
  if (!missing_reported_) {
    missing_reported_ = true;
    eng::Log::Error("InputMono on \"{}\" has no puppetCtrl: the input drives nothing", Owner()->Path());
  }
  return false;
}

void InputMono::OnPhysicsStep() {
  if (HasController()) puppetCtrl->inputMoveValue = moveValue;
}

void InputMono::OnAfterFrame() {
  if (isQPressed) {
    RotateYAxis(-1);
  } else if (isEPressed) {
    RotateYAxis(1);
  }
}

void InputMono::RotateYAxis(float direction) {
  // With a frame time of 0.02 s a held key turns the object by 50 × 0.02 = 1 degree.
  Owner()->Rotate(eng::Vec3::Up(), direction * kTurnRate_degps * GetEngine().GetClock().FrameTime_s());
}

void InputMono::Move(const eng::ActionContext& context) { moveValue = context.ReadVector2(); }

void InputMono::Attack(const eng::ActionContext& context, std::int32_t number) {
  // A callback that reads the button as up, such as a release, ends here and leaves the last
  // attack number as it was.
  if (!context.ReadValueAsButton()) return;
  attackInt = number;
  if (!HasController()) return;
  // Stored before the call, because PuppetAttack takes no argument that could carry the number.
  puppetCtrl->attackInt = number;
  puppetCtrl->PuppetAttack();
}

void InputMono::Attack1(const eng::ActionContext& context) { Attack(context, 1); }
void InputMono::Attack2(const eng::ActionContext& context) { Attack(context, 2); }
void InputMono::Attack3(const eng::ActionContext& context) { Attack(context, 3); }
void InputMono::Attack5(const eng::ActionContext& context) { Attack(context, 0); }
void InputMono::Attack8(const eng::ActionContext& context) { Attack(context, 4); }

void InputMono::RotateY_Q(const eng::ActionContext& context) {
  if (context.started()) isQPressed = true;
  if (context.canceled()) isQPressed = false;
}

void InputMono::RotateY_E(const eng::ActionContext& context) {
  if (context.started()) isEPressed = true;
  if (context.canceled()) isEPressed = false;
}

void InputMono::CtrlSet() {
  if (HasController()) puppetCtrl->attackInt = attackInt;
}
