#pragma once
// The battle benchmarks' fighters: the shipped battle scene's player alone,
// its three opponents replaced by N placed by one of two layouts.
//
//   rings  one idle player (able to die) at the origin and N opponents on
//          rings around it: the first ring 6 m out, rings 1.5 m apart,
//          neighbours 1.5 m of arc apart (N = 3: three at 120 degrees); each
//          opponent starts with a random yaw (fixed generator: the same
//          battle every run)
//   dense  the older layout: rings 1.4 m apart from 2.2 m, six on the first,
//          fourteen on the next ones; the player cannot die
#include <cmath>
#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "game/combat/Damage.h"
#include "game/combat/PuppetAiMono.h"
#include "game/combat/PuppetCtrl.h"

enum class Placement { Rings, Dense };

struct RingSlot {
  float radius_m;
  float angle_rad;
};

// Where opponent i of `count` stands in the rings layout.
inline std::vector<RingSlot> RingSlots(int count) {
  constexpr float kPi = 3.14159265f;
  std::vector<RingSlot> slots;
  if (count == 3) {
    for (int i = 0; i < 3; ++i) slots.push_back({6.0f, 2.0f * kPi * static_cast<float>(i) / 3.0f});
    return slots;
  }
  for (int ring = 0; static_cast<int>(slots.size()) < count; ++ring) {
    const float radius = 6.0f + 1.5f * static_cast<float>(ring);
    const int per_ring = static_cast<int>(std::floor(2.0f * kPi * radius / 1.5f));
    for (int s = 0; s < per_ring && static_cast<int>(slots.size()) < count; ++s) {
      slots.push_back({radius, 2.0f * kPi * static_cast<float>(s) / static_cast<float>(per_ring)});
    }
  }
  return slots;
}

// Places `opponents` fighters against the battle's player; returns the player.
inline PuppetCtrl* PlaceFighters(eng::Engine& engine, int opponents, Placement placement) {
  PuppetCtrl* player = nullptr;
  for (PuppetCtrl* c : engine.FindComponents<PuppetCtrl>()) {
    if (c->CtrlType == CtrlType::Player) {
      player = c;
    } else {
      engine.DestroyNow(c->Owner());
    }
  }
  if (placement == Placement::Dense) player->GetComponent<PuppetHealth>()->maxHealth = 1 << 30;
  const std::vector<RingSlot> rings = RingSlots(opponents);
  std::mt19937 yaw_gen(2024);
  std::uniform_real_distribution<float> yaw_deg(-180.0f, 180.0f);
  for (int i = 0; i < opponents; ++i) {
    float radius = 0, angle = 0;
    if (placement == Placement::Rings) {
      radius = rings[static_cast<std::size_t>(i)].radius_m;
      angle = rings[static_cast<std::size_t>(i)].angle_rad;
    } else {
      const int ring = i < 6 ? 0 : 1 + (i - 6) / 14;
      const int per_ring = ring == 0 ? 6 : 14;
      const int slot = ring == 0 ? i : (i - 6) % 14;
      radius = 2.2f + 1.4f * static_cast<float>(ring);
      angle = 2.0f * 3.14159265f * (static_cast<float>(slot) + 0.5f * static_cast<float>(ring)) /
              static_cast<float>(per_ring);
    }
    eng::Object* o = engine.GetResources().Instantiate("Prefabs/Puppet");
    o->SetName("Opponent");
    o->SetPosition({radius * std::sin(angle), 0.02f, radius * std::cos(angle)});
    auto* ctrl = o->GetComponent<PuppetCtrl>();
    ctrl->CtrlType = CtrlType::AI;
    ctrl->CurrentTeam = PuppetTeam::Team2;
    eng::Object* model = o->FindChild("Model");
    if (placement == Placement::Rings) model->SetRotation(eng::Quat::AngleAxis(yaw_deg(yaw_gen), eng::Vec3::Up()));
    auto* ai = model->GetComponent<PuppetAiMono>();
    ai->PlayerCtrl = player;
    ai->SetEnabled(true);
  }
  return player;
}

// The share of living opponents walking (a move input) in this frame, 0..1.
inline double WalkingShare(eng::Engine& engine) {
  int living = 0, walking = 0;
  for (PuppetCtrl* c : engine.FindComponents<PuppetCtrl>()) {
    if (c->CtrlType == CtrlType::Player) continue;
    auto* health = c->GetComponent<PuppetHealth>();
    if (health && health->isDeathing) continue;
    ++living;
    if (c->inputMoveValue.x != 0 || c->inputMoveValue.y != 0) ++walking;
  }
  return living ? static_cast<double>(walking) / living : 0.0;
}
