/*
 * Closes every pair of layers, then opens the six that should meet. The order matters: clearing
 * last would undo the openings.
 */
#include "game/combat/CombatLayers.h"

#include "engine/physics/physics.h"

void CombatLayers::OnCreate() {
  eng::PhysicsWorld& world = eng::PhysicsWorld::Of(GetEngine());
  // Starting b at a visits each unordered pair once, a layer with itself included.
  for (int a = 0; a < eng::kLayerCount; ++a)
    for (int b = a; b < eng::kLayerCount; ++b) world.SetLayersCollide(a, b, false);
  const int pairs[][2] = {{kWorld, kMover},   {kMover, kMover},   {kBody, kWeapon},
                          {kWorld, kWeapon}, {kWeapon, kWeapon}, {kGround, kMover}};
  for (const auto& p : pairs) world.SetLayersCollide(p[0], p[1], true);
}
