/*
 * Drives one computer opponent by writing to its PuppetCtrl, as input would. The first frame
 * counts the opponent and starts Behaviour, which measures the distance to the player each frame
 * and calls either AttackPlayer or MoveTowardsPlayer. Both use PuppetCtrl unchecked, so a caller
 * must make sure it is set, as Behaviour does.
 */
#include "game/combat/PuppetAiMono.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/combat/M1_Mgr.h"
#include "game/combat/PuppetCtrl.h"

void PuppetAiMono::DescribeFields(eng::Fields<PuppetAiMono>& f) {
  f.Add("PuppetCtrl", &PuppetAiMono::PuppetCtrl)
      .Add("detectionRadius", &PuppetAiMono::detectionRadius)
      .Add("moveSpeed", &PuppetAiMono::moveSpeed)
      .Add("rotationSpeed", &PuppetAiMono::rotationSpeed)
      .Add("attackRange", &PuppetAiMono::attackRange)
      .Add("PlayerCtrl", &PuppetAiMono::PlayerCtrl)
      .Add("player", &PuppetAiMono::player);
}

void PuppetAiMono::OnFirstFrame() {
  M1_Mgr::SetAiAmount(static_cast<std::uint16_t>(M1_Mgr::AiAmount() + 1));
  StartRoutine(Behaviour());
}

eng::Routine PuppetAiMono::Behaviour() {
  if (!PuppetCtrl || !PlayerCtrl) {
    eng::Log::Error("opponent \"{}\" lacks its PuppetCtrl or PlayerCtrl: it stands still until both are set",
                    Owner()->Name());
  }
  while (true) {
    // Tested every frame, so the opponent pauses while a reference is empty and resumes once both
    // are set.
    if (PuppetCtrl && PlayerCtrl) {
      const eng::Vec3 own = Owner()->Position();
      const eng::Vec3 target = PlayerCtrl->Owner()->Position();
      const eng::Vec3 offset = target - own;
      const float d = offset.Length();
      if (d <= attackRange) {
        // Clears the direction left by the last MoveTowardsPlayer, which would otherwise stay set
        // during the attack.
        PuppetCtrl->inputMoveValue = {0, 0};
        AttackPlayer();
      } else {
        // The guard against dividing by almost zero matters only if attackRange is set below
        // 0.00001; otherwise such a distance already counts as an attack.
        const eng::Vec3 dir = d > 0.00001f ? offset / d : eng::Vec3::Zero();
        MoveTowardsPlayer(dir);
      }
    }
    co_await eng::NextFrame();
  }
}

void PuppetAiMono::AttackPlayer() {
  PuppetCtrl->attackInt = GetEngine().GetRandom().Range(0, 5);
  PuppetCtrl->PuppetAttack();
}

void PuppetAiMono::MoveTowardsPlayer(eng::Vec3 moveDirection) {
  const eng::Quat target = eng::Quat::LookRotation(moveDirection, eng::Vec3::Up());
  // At rotationSpeed 3 a 0.02 s frame turns 0.06 of the remaining way; a 0.5 s frame gives 1.5,
  // held to 1 so the turn ends on the target.
  const float t = eng::Clamp01(rotationSpeed * GetEngine().GetClock().FrameTime_s());
  Owner()->SetRotation(eng::Slerp(Owner()->Rotation(), target, t));
  // Height is dropped without rescaling: a direction of (0.6, 0.8, 0) gives an input of (0.6, 0).
  PuppetCtrl->inputMoveValue = {moveDirection.x, moveDirection.z};
}
