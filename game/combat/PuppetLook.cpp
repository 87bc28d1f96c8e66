/*
 * Picks one colour by the team value of the controller on the same object and writes it to the
 * listed meshes.
 */
#include "game/combat/PuppetLook.h"

#include "game/combat/PuppetCtrl.h"

void PuppetLook::OnFirstFrame() {
  const PuppetCtrl* ctrl = GetComponent<PuppetCtrl>();
  if (!ctrl) return;
  const auto team = static_cast<std::size_t>(ctrl->CurrentTeam);
  // A negative team value converts to a huge size_t and fails this test too.
  if (team >= teamColours.size()) return;
  for (const auto& mesh : tinted) {
    if (mesh) mesh->colour = teamColours[team];
  }
}
