#pragma once
// The controller at the root of every fighter (the player's and each
// opponent's): locomotion, animation state and the three locks (attacking,
// being hit, dead). Drivers (the input handler, the opponent routine) write
// inputMoveValue and attackInt and call PuppetAttack; the damage code calls
// PuppetHit and PuppetDeath.
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "game/combat/CombatTypes.h"

namespace eng {
class Animator;
class CharacterMover;
}  // namespace eng

class PuppetCtrl final : public eng::Component {
 public:
  ::CtrlType CtrlType = ::CtrlType::Player;
  eng::Ref<eng::CharacterMover> CC;   // moves by a displacement; grounded after its last move
  eng::Ref<eng::Animator> AC;         // parameters "State", "AttackInt", "XInput", "YInput"
  eng::Vec2 inputMoveValue;           // x: towards own right, y: towards own forward
  eng::Vec2 inputMoveValueLerp;       // smoothed copy that feeds the animation
  eng::Vec3 moveDirection;            // displacement direction of the current step
  float speed = 1;                    // scales the whole displacement, falling included
  float Gravity = -9.8f;              // units / s²
  float verticalVelocity = 0;         // reset whenever the mover reports ground
  bool isAttacking = false;
  std::int32_t attackInt = 0;         // 0..4, written by the driver before PuppetAttack
  bool isHiting = false;
  bool isDeathing = false;            // never cleared
  StateEnum CurrentState = StateEnum::Default;
  PuppetTeam CurrentTeam = PuppetTeam::Team1;

  // Each physics step while switched on: PlayerMove, then SetAnimator.
  void OnPhysicsStep() override;

  // Starts the attack whose number is in attackInt; refused only during a hit.
  void PuppetAttack();
  // Hit reaction: cancels an attack; nothing once dead.
  void PuppetHit();
  // Kills the puppet, once: death state, controller and mover off, death sound,
  // then the fail window (player) or one opponent fewer and the win window at 0.
  void PuppetDeath();

  void SetAnimator();
  void PlayerMove();

  static void DescribeFields(eng::Fields<PuppetCtrl>& f);

 private:
  // The animator's parameters by index, taken again when AC or its controller
  // changes; -1: not there (set by name then, which warns once).
  struct AnimParams {
    eng::Ref<eng::Animator> animator;  // a Ref: a new animator at a freed one's address is not it
    std::uint32_t generation = 0;
    int state = -1, attack = -1, x = -1, y = -1;
    bool all = false;  // all four there
  };
  const AnimParams& Params();  // AC is set
  // Moves the puppet unless a lock holds it; true when it moved (then the
  // smoothed input is new).
  bool Walk();
  // Writes to AC: the smoothed input when `walk`, CurrentState when `state`,
  // attackInt when `attack` (in that order); nothing without AC.
  void Animate(bool walk, bool state, bool attack);
  bool WiringOk();
  bool wiring_reported_ = false;
  AnimParams params_;
};

// Sits on the animated model; its animation events release the controller's locks.
class AnimatorTrigger final : public eng::Component {
 public:
  eng::Ref<PuppetCtrl> puppetCtrl;

  void AttackFinish();  // event at the end of every attack clip
  void HitFinish();     // event at the end of every hit clip

  static void DescribeFields(eng::Fields<AnimatorTrigger>& f) { f.Add("puppetCtrl", &AnimatorTrigger::puppetCtrl); }
};
