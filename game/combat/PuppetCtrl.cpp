/*
 * Turns a driver's input into movement and animator parameters for one fighter. Each physics step
 * runs Walk, which moves the body, smooths the input and picks Idle or Walk; Animate then writes
 * the results in one batch. Attacks, hits and death arrive as calls that set CurrentState and a
 * lock flag, and Walk leaves that state alone while the attack or hit flag is set. AnimatorTrigger
 * clears those two flags, after which the next step picks from the input again.
 */
#include "game/combat/PuppetCtrl.h"

#include <cmath>
#include <span>

#include "engine/animation/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/combat/AudioMgr.h"
#include "game/combat/M1_Mgr.h"
#include "game/framework/UIGroup.h"

namespace {
// The animation controller's parameters the puppet writes.
constexpr const char* kStateParam = "State";
constexpr const char* kAttackParam = "AttackInt";
constexpr const char* kXParam = "XInput";
constexpr const char* kYParam = "YInput";
}  // namespace

void PuppetCtrl::DescribeFields(eng::Fields<PuppetCtrl>& f) {
  f.Add("CtrlType", &PuppetCtrl::CtrlType)
      .Add("CC", &PuppetCtrl::CC)
      .Add("AC", &PuppetCtrl::AC)
      .Add("inputMoveValue", &PuppetCtrl::inputMoveValue)
      .Add("inputMoveValueLerp", &PuppetCtrl::inputMoveValueLerp)
      .Add("moveDirection", &PuppetCtrl::moveDirection)
      .Add("speed", &PuppetCtrl::speed)
      .Add("Gravity", &PuppetCtrl::Gravity)
      .Add("verticalVelocity", &PuppetCtrl::verticalVelocity)
      .Add("isAttacking", &PuppetCtrl::isAttacking)
      .Add("attackInt", &PuppetCtrl::attackInt)
      .Add("isHiting", &PuppetCtrl::isHiting)
      .Add("isDeathing", &PuppetCtrl::isDeathing)
      .Add("CurrentState", &PuppetCtrl::CurrentState)
      .Add("CurrentTeam", &PuppetCtrl::CurrentTeam);
}

bool PuppetCtrl::WiringOk() {
  if (CC && AC) return true;
  if (!wiring_reported_) {
    // Walk asks at each unlocked step, so without this flag a badly wired puppet would repeat the
    // error. It is never cleared: a reference lost later is not reported a second time.
    wiring_reported_ = true;
    eng::Log::Error("puppet \"{}\" has no {} set: it cannot move or animate", Owner()->Name(),
                    !CC ? (!AC ? "CC and AC" : "CC") : "AC");
  }
  return false;
}

void PuppetCtrl::OnPhysicsStep() {
  // Nothing between the walk and the state can change the animator or its
  // controller (the mover calls no one), so one write serves both.
  Animate(Walk(), true, false);
}

const PuppetCtrl::AnimParams& PuppetCtrl::Params() {
  eng::Animator* ac = AC.Get();
  const std::uint32_t generation = ac->ControllerGeneration();
  // The generation is compared as well, because the same animator can get a reloaded controller
  // whose parameters sit at other indices.
  if (params_.animator.Get() != ac || params_.generation != generation) {
    params_ = {ac, generation, ac->IntegerParameterIndex(kStateParam), ac->IntegerParameterIndex(kAttackParam),
               ac->FloatParameterIndex(kXParam), ac->FloatParameterIndex(kYParam)};
    params_.all = params_.state >= 0 && params_.attack >= 0 && params_.x >= 0 && params_.y >= 0;
  }
  return params_;
}

void PuppetCtrl::SetAnimator() { Animate(false, true, false); }

void PuppetCtrl::PlayerMove() { Animate(Walk(), false, false); }

void PuppetCtrl::Animate(bool walk, bool state, bool attack) {
  eng::Animator* ac = AC.Get();
  if (!ac || !(walk || state || attack)) return;
  eng::Animator::ParameterWrite w[4];
  // Reads params_ when called, not when made, so the second call below picks up the indices
  // Params() has just renewed. Four slots are enough: two for the walk, one each for state and
  // attack.
  auto writes = [&] {
    int n = 0;
    if (walk) {
      w[n++] = {params_.x, true, inputMoveValueLerp.x, 0};
      w[n++] = {params_.y, true, inputMoveValueLerp.y, 0};
    }
    if (state) w[n++] = {params_.state, false, 0, static_cast<std::int32_t>(CurrentState)};
    if (attack) w[n++] = {params_.attack, false, 0, attackInt};
    return std::span<const eng::Animator::ParameterWrite>(w, n);
  };
  // The indices kept: one controller check for all the writes (false: it was
  // reloaded, so they are taken again below).
  if (params_.all && params_.animator.Get() == ac && ac->SetParametersAt(params_.generation, writes())) return;
  Params();
  if (params_.all) {
    ac->SetParametersAt(params_.generation, writes());
    return;
  }
  // A controller without some of them: those are set by name (a warning once each).
  auto set_float = [ac](int index, const char* name, float v) {
    if (index >= 0) {
      ac->SetFloatAt(index, v);
    } else {
      ac->SetFloat(name, v);
    }
  };
  auto set_integer = [ac](int index, const char* name, std::int32_t v) {
    if (index >= 0) {
      ac->SetIntegerAt(index, v);
    } else {
      ac->SetInteger(name, v);
    }
  };
  if (walk) {
    set_float(params_.x, kXParam, inputMoveValueLerp.x);
    set_float(params_.y, kYParam, inputMoveValueLerp.y);
  }
  if (state) set_integer(params_.state, kStateParam, static_cast<int>(CurrentState));
  if (attack) set_integer(params_.attack, kAttackParam, attackInt);
}

bool PuppetCtrl::Walk() {
  if (isAttacking || isHiting) return false;
  CurrentState = (inputMoveValue.x != 0 || inputMoveValue.y != 0) ? StateEnum::Walk : StateEnum::Idle;
  if (!WiringOk()) return false;
  const float dt = GetEngine().GetClock().PhysicsStep_s();
  moveDirection = Owner()->Right() * inputMoveValue.x + Owner()->Forward() * inputMoveValue.y;
  if (CC->IsGrounded()) {
    verticalVelocity = 0;
  } else {
    verticalVelocity += Gravity * dt;
    moveDirection += eng::Vec3::Up() * verticalVelocity * dt;
  }
  CC->Move(moveDirection * dt * speed);
  // At a step of 0.02 s, t is 0.1: under full input the smoothed value goes 0, 0.1, 0.19, 0.271.
  // The clamp keeps steps longer than 0.2 s from overshooting the input.
  const float t = eng::Clamp01(dt * 5);
  inputMoveValueLerp.x += (inputMoveValue.x - inputMoveValueLerp.x) * t;
  inputMoveValueLerp.y += (inputMoveValue.y - inputMoveValueLerp.y) * t;
  // Smoothing alone only approaches 0; this cut ends it. With t at 0.1, a value of 1 becomes
  // exactly 0 on the 66th step after release.
  if (std::fabs(inputMoveValueLerp.x) < 0.001f) inputMoveValueLerp.x = 0;
  if (std::fabs(inputMoveValueLerp.y) < 0.001f) inputMoveValueLerp.y = 0;
  return true;
}

void PuppetCtrl::PuppetAttack() {
  if (isHiting) return;
  isAttacking = true;
  // AttackInt goes out now and State follows at the next physics step, where Walk returns early on
  // isAttacking and so keeps Attack in CurrentState. A call during a running attack sends the new
  // attackInt.
  Animate(false, false, true);
  CurrentState = StateEnum::Attack;
}

void PuppetCtrl::PuppetHit() {
  if (isDeathing) return;
  // An interrupted attack clip may not reach its AttackFinish event; left set, this lock would
  // still hold the puppet after the hit ended.
  isAttacking = false;
  isHiting = true;
  CurrentState = StateEnum::Hit;
  SetAnimator();
}

void PuppetCtrl::PuppetDeath() {
  if (isDeathing) return;
  isDeathing = true;
  CurrentState = StateEnum::Death;
  // Written before the component is switched off, because no later physics step will write it.
  SetAnimator();
  SetEnabled(false);
  if (CC) CC->SetEnabled(false);
  AudioMgr::Instance()->PlayAudio(AudioType::Death);

  auto show = [this](InGameWndEnum wnd) {
    if (UIGroup* group = UIMgr::CurrentUIGroup.Get()) {
      group->ShowWnd(wnd);
    } else {
      eng::Log::Error("puppet \"{}\" died but no window group is registered", Owner()->Name());
    }
  };
  if (CtrlType == ::CtrlType::Player) show(InGameWndEnum::FailWnd);
  if (CtrlType == ::CtrlType::AI) {
    // The isDeathing test above counts each opponent once: with two left, the first death leaves
    // 1, the second leaves 0 and opens the win window.
    M1_Mgr::SetAiAmount(static_cast<std::uint16_t>(M1_Mgr::AiAmount() - 1));
    if (M1_Mgr::AiAmount() == 0) show(InGameWndEnum::WinWnd);
  }
}

void AnimatorTrigger::AttackFinish() {
  if (puppetCtrl) {
    puppetCtrl->isAttacking = false;
  } else {
    eng::Log::Error("AnimatorTrigger on \"{}\" has no puppetCtrl: AttackFinish releases nothing", Owner()->Name());
  }
}

void AnimatorTrigger::HitFinish() {
  if (puppetCtrl) {
    // Until this runs, Walk and PuppetAttack both return early, so a hit clip needs its event for
    // the puppet to act again.
    puppetCtrl->isHiting = false;
  } else {
    eng::Log::Error("AnimatorTrigger on \"{}\" has no puppetCtrl: HitFinish releases nothing", Owner()->Name());
  }
}
