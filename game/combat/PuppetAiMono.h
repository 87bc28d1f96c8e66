#pragma once
// A computer opponent's behaviour: one endless routine that closes in on the
// player's puppet and, once within attackRange, strikes with a random attack
// every frame. It counts itself among the living opponents when it begins.
//
// Arrangement in our scenes: PuppetAiMono sits on the puppet's animated model
// (a child of the root), so the routine turns the model to face the player
// while the root, which carries PuppetCtrl, keeps the world orientation; the
// walk then follows the direction to the player exactly.
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

class PuppetCtrl;

class PuppetAiMono : public eng::Component {
 public:
  eng::Ref<::PuppetCtrl> PuppetCtrl;  // this opponent's own controller
  float detectionRadius = 5;          // editor guide only; the behaviour pursues from any distance
  float moveSpeed = 3;                // not read: the opponent walks at its controller's speed
  float rotationSpeed = 3;            // turn rate factor, per second
  float attackRange = 2;              // attack at or below this distance (height included)
  eng::Ref<::PuppetCtrl> PlayerCtrl;  // the target
  eng::Ref<eng::Object> player;       // not used by the behaviour

  void OnFirstFrame() override;

  void MoveTowardsPlayer(eng::Vec3 moveDirection);
  void AttackPlayer();

  static void DescribeFields(eng::Fields<PuppetAiMono>& f);

 private:
  eng::Routine Behaviour();
};
