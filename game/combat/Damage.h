#pragma once
// Blows by body part. Every body part carries a DamageablePart on its trigger
// collider; every striking collider carries a Weapon and the tag
// "AttackWeapon"; the puppet's root carries PuppetHealth beside PuppetCtrl.
// A weapon of another team entering a part costs the part's blow, throws the
// puppet into its hit reaction and, the first time, sprays blood and starts a
// bleed of a fixed loss each second of game time until the puppet dies.
#include <memory>

#include "engine/core/data_file.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/physics/physics.h"
#include "game/combat/CombatTypes.h"

class PuppetCtrl;

class PuppetHealth final : public eng::Component {
 public:
  eng::Ref<::PuppetCtrl> PuppetCtrl;  // on the same object, found at start
  std::int32_t maxHealth = 10000;  // files: 1 to 1,000,000,000
  std::int32_t currentHealth = 0;
  bool isDeathing = false;  // set when health first reaches zero or below; never cleared

  void OnFirstFrame() override;
  // Subtracts (no lower bound but the int32 range, where it saturates) and
  // kills at zero or below, on every such call.
  void Damage(int _damage);

  static void DescribeFields(eng::Fields<PuppetHealth>& f);
};

class DamageablePart final : public eng::Component, public eng::ContactReceiver {
 public:
  DamageableType DamagePartType = DamageableType::Head;
  eng::Ref<PuppetCtrl> puppetCtrl;
  eng::Ref<PuppetHealth> PupperHealth;
  PuppetTeam currentTeam = PuppetTeam::Team1;
  std::shared_ptr<const eng::DataFile> bloodEffect;  // the "Effect/BloodFlow" prefab
  bool hasHit = false;
  std::int32_t damageSecond = 0;
  std::int32_t damageOnce = 0;

  // The part's team: looked up once in the hierarchy, then the stored value.
  PuppetTeam CurrentTeam();

  void OnFirstFrame() override;
  void OnTriggerEntered(eng::Collider& other) override;

  static void DescribeFields(eng::Fields<DamageablePart>& f);

 private:
  eng::Routine Damage();  // the bleed, once per part
  void Flash();           // shows the blow on the part's mesh
};

class Weapon final : public eng::Component, public eng::ContactReceiver {
 public:
  eng::Ref<PuppetCtrl> puppetCtrl;
  PuppetTeam currentTeam = PuppetTeam::Team1;

  PuppetTeam CurrentTeam();

  // Contact sound of whatever the weapon strikes (solid contact or trigger entry alike).
  void OnTriggerEntered(eng::Collider& other) override { ContactSound(other); }
  void OnCollisionEntered(eng::Collider& other) override { ContactSound(other); }

  static void DescribeFields(eng::Fields<Weapon>& f);

 private:
  void ContactSound(eng::Collider& other);
};
