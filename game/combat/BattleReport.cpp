/*
 * Collects the scene's puppets, writes a line for each and counts the computer-driven ones still
 * alive for the closing line.
 */
#include "game/combat/BattleReport.h"

#include <fmt/format.h>

#include <vector>

#include "engine/core/engine.h"
#include "game/combat/Damage.h"
#include "game/combat/PuppetCtrl.h"

std::string BattleReport(eng::Engine& engine) {
  std::string out;
  int living_opponents = 0;
  std::vector<PuppetCtrl*> puppets = engine.FindComponents<PuppetCtrl>();
  if (puppets.empty()) return out;
  for (PuppetCtrl* ctrl : puppets) {
    const PuppetHealth* health = ctrl->GetComponent<PuppetHealth>();
    // Either flag is enough to count as dead. A puppet without PuppetHealth is judged by its
    // controller alone and reports health 0, possibly beside "alive".
    const bool dead = ctrl->isDeathing || (health && health->isDeathing);
    if (ctrl->CtrlType == CtrlType::AI && !dead) ++living_opponents;
    out += fmt::format("puppet {} team={} health={} {}\n", ctrl->Owner()->Name(), TeamName(ctrl->CurrentTeam),
                       health ? health->currentHealth : 0, dead ? "dead" : "alive");
  }
  out += fmt::format("living opponents: {}\n", living_opponents);
  return out;
}
