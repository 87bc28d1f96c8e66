#pragma once
// The battle's collision layers: which kinds of collider meet. Placed once in
// the battle scene; sets the physics world's layer matrix at creation.
//
//   world  walls, props             meets movers and weapons
//   mover  puppets' capsules        meets the world, the ground and other movers
//   body   body-part triggers       meets weapons only
//   weapon fists, feet, clubs       meets body parts, the world and weapons
//   ground the floor                meets movers only (feet do not knock on it)
#include "engine/core/object.h"

class CombatLayers : public eng::Component {
 public:
  static constexpr int kWorld = 0, kMover = 1, kBody = 2, kWeapon = 3, kGround = 4;
  void OnCreate() override;
};
