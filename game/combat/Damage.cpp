/*
 * Turns weapon contacts into lost health, hit reactions, blood and sound. A trigger entry on a
 * body part compares the weapon's team with the part's, takes the blow from the shared
 * PuppetHealth and, on the first hit, starts the part's bleed, which draws on the same health.
 * PuppetHealth alone decides death: it sets isDeathing, which ends the bleeds of all the puppet's
 * parts, and tells PuppetCtrl. The sound takes a separate path, from the weapon's own contact
 * callbacks to AudioMgr.
 */
#include "game/combat/Damage.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/animation/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/combat/AudioMgr.h"
#include "game/combat/PuppetCtrl.h"

namespace {
struct DamageRow {
  std::int32_t once;
  std::int32_t per_second;
};
// By DamageableType: Head, Body, Arm, Leg.
constexpr DamageRow kDamageTable[] = {{500, 50}, {300, 30}, {100, 10}, {100, 10}};
// The most health a file may give a puppet.
constexpr double kMaxHealth = 1'000'000'000;

// Searches upwards only while ctrl is empty and copies the team found into stored. Once ctrl is
// set, even by a file, stored is returned as it is. If no controller is found, the stored value
// serves as the answer and the next call searches again.
PuppetTeam LookUpTeam(eng::Component& self, eng::Ref<PuppetCtrl>& ctrl, PuppetTeam& stored) {
  if (!ctrl) {
    if (PuppetCtrl* found = self.GetComponentInParent<PuppetCtrl>()) {
      ctrl = found;
      stored = found->CurrentTeam;
    }
  }
  return stored;
}
}  // namespace

// --- PuppetHealth ----------------------------------------------------------------

void PuppetHealth::DescribeFields(eng::Fields<PuppetHealth>& f) {
  f.Add("PuppetCtrl", &PuppetHealth::PuppetCtrl)
      .Add("maxHealth", &PuppetHealth::maxHealth, 1, kMaxHealth)
      .Add("currentHealth", &PuppetHealth::currentHealth)
      .Add("isDeathing", &PuppetHealth::isDeathing);
}

void PuppetHealth::OnFirstFrame() {
  PuppetCtrl = GetComponent<::PuppetCtrl>();
  // Overwrites any currentHealth read from a file, so a puppet starts full.
  currentHealth = maxHealth;
}

void PuppetHealth::Damage(int _damage) {
  // Saturates: no value from a file or a caller makes the arithmetic overflow.
  const std::int64_t left = std::int64_t{currentHealth} - _damage;
  // The subtraction is done in 64 bits and only then clamped: a health of -2147483648 less 50
  // stays at -2147483648 instead of wrapping to a positive number. A negative _damage adds health,
  // and maxHealth does not cap it.
  currentHealth = static_cast<std::int32_t>(std::clamp<std::int64_t>(left, std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max()));
  // With 300 left, a blow of 500 leaves -200 and lands here. The flag is set before PuppetDeath
  // runs, so code called from there already sees the puppet as dying.
  if (currentHealth <= 0) {
    isDeathing = true;
    if (PuppetCtrl) {
      PuppetCtrl->PuppetDeath();
    } else {
      eng::Log::Error("puppet \"{}\" has no PuppetCtrl beside its PuppetHealth", Owner()->Name());
    }
  }
}

// --- DamageablePart --------------------------------------------------------------

void DamageablePart::DescribeFields(eng::Fields<DamageablePart>& f) {
  f.Add("DamagePartType", &DamageablePart::DamagePartType)
      .Add("puppetCtrl", &DamageablePart::puppetCtrl)
      .Add("PupperHealth", &DamageablePart::PupperHealth)
      .Add("currentTeam", &DamageablePart::currentTeam)
      .Add("bloodEffect", &DamageablePart::bloodEffect)
      .Add("hasHit", &DamageablePart::hasHit)
      .Add("damageSecond", &DamageablePart::damageSecond)
      .Add("damageOnce", &DamageablePart::damageOnce);
}

PuppetTeam DamageablePart::CurrentTeam() { return LookUpTeam(*this, puppetCtrl, currentTeam); }

void DamageablePart::OnFirstFrame() {
  PupperHealth = GetComponentInParent<PuppetHealth>();
  bloodEffect = GetEngine().GetResources().LoadPrefab("Effect/BloodFlow");
  auto type = static_cast<std::int32_t>(DamagePartType);
  // Guards the table index. A part type outside 0 to 3 keeps the damage numbers it was given by
  // its file or the defaults.
  if (type >= 0 && type < 4) {
    damageOnce = kDamageTable[type].once;
    damageSecond = kDamageTable[type].per_second;
  }
}

// Handles a weapon entering this part. The tag is tested first, so other colliders leave quietly,
// while a tagged object without a Weapon is logged as a setup error.
void DamageablePart::OnTriggerEntered(eng::Collider& other) {
  eng::Object* struck_by = other.Owner();
  if (struck_by->Tag() != "AttackWeapon") return;
  Weapon* weapon = struck_by->GetComponent<Weapon>();
  if (!weapon) {
    eng::Log::Error("\"{}\" is tagged AttackWeapon but has no Weapon", struck_by->Name());
    return;
  }
  const PuppetTeam weapon_team = weapon->CurrentTeam();  // the weapon's team is looked up first
  // Blows within a team are ignored. CurrentTeam also fills puppetCtrl when it can, and the hit
  // reaction below relies on that.
  if (weapon_team == CurrentTeam()) return;
  if (!PupperHealth) {
    eng::Log::Error("body part \"{}\" has no PuppetHealth above it", Owner()->Name());
    return;
  }
  eng::Ref<DamageablePart> self = this;  // the blow may end the scene's objects
  PupperHealth->Damage(damageOnce);
  if (!self) return;
  if (puppetCtrl) {
    puppetCtrl->PuppetHit();
  } else {
    eng::Log::Error("body part \"{}\" has no PuppetCtrl above it: no hit reaction", Owner()->Name());
  }
  Flash();
  // Later blows still cost damageOnce and flash the mesh, but blood and bleed belong to the first.
  // Setting the flag before the routine starts keeps it to one bleed per part.
  if (hasHit) return;
  hasHit = true;

  const eng::Vec3 part_pos = Owner()->Position();
  // The point of the weapon's bounds nearest the part's position stands in for the contact point;
  // the spray is placed there and faces away from the part.
  const eng::Vec3 point = other.WorldBounds().ClosestPoint(part_pos);
  if (bloodEffect) {
    std::vector<eng::Object*> made = eng::Instantiate(GetEngine(), *bloodEffect, nullptr);
    if (!made.empty()) {
      eng::Object* spray = made.front();
      spray->SetPosition(point);
      spray->SetRotation(eng::Quat::LookRotation(point - part_pos, eng::Vec3::Up()));
      // The world placement set just above is kept while the spray is attached, so from here on it
      // moves with the part.
      spray->SetParent(Owner(), /*keep_world=*/true);
      if (auto* fx = spray->GetComponent<eng::ParticleEffect>()) fx->Play();
    }
  }
  StartRoutine(Damage());
}

void DamageablePart::Flash() {
  // The part's own mesh is its "Mesh" child (see the puppet prefab).
  if (eng::Object* mesh = Owner()->FindChild("Mesh")) {
    if (auto* r = mesh->GetComponent<eng::MeshRenderer>()) r->Flash(0.15f);
  }
}

// Takes damageSecond at once and then after each one-second wait. For a body part at 30 and 100
// health left, the values run 70, 40, 10, -20; the fourth loss sets isDeathing and the next test
// ends the loop. PupperHealth is tested again after each wait because it may have gone in the
// meantime.
eng::Routine DamageablePart::Damage() {
  while (PupperHealth && !PupperHealth->isDeathing) {
    PupperHealth->Damage(damageSecond);
    co_await eng::WaitSeconds(1.0f);
  }
}

// --- Weapon ------------------------------------------------------------------------

void Weapon::DescribeFields(eng::Fields<Weapon>& f) {
  f.Add("puppetCtrl", &Weapon::puppetCtrl).Add("currentTeam", &Weapon::currentTeam);
}

PuppetTeam Weapon::CurrentTeam() { return LookUpTeam(*this, puppetCtrl, currentTeam); }

// A body part of the weapon's own team makes no sound. Anything else sounds only if it carries an
// AudioReceive, whose playAudio picks the kind, so walls and props need no team.
void Weapon::ContactSound(eng::Collider& other) {
  eng::Object* obj = other.Owner();
  if (auto* part = obj->GetComponent<DamageablePart>()) {
    if (currentTeam == part->CurrentTeam()) return;  // the stored field, no lookup
  }
  if (auto* receive = obj->GetComponent<AudioReceive>()) AudioMgr::Instance()->PlayAudio(receive->playAudio);
}
