// The scenario's closing summary: the game's values a script's author checks
// by eye (the scene, balances, the power counter, the match).
#include <fmt/format.h>

#include "app/scenario.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/platform/settings_store.h"
#include "game/combat/Damage.h"
#include "game/combat/M1_Mgr.h"
#include "game/combat/PuppetCtrl.h"
#include "game/economy/PowerUI.h"
#include "game/economy/ResourceMgr.h"

std::string ScenarioSummary(eng::Engine& engine) {
  std::string out = fmt::format("scene: {} {}\n", engine.Scenes().ActiveIndex(), engine.Scenes().ActiveName());
  ResourceMgr& balances = ResourceMgr::Instance();
  out += fmt::format("coins: {}\npower: {}\n", balances.Coin(), balances.Power());
  // The counter lives under the key the power display names ("power" unless its scene says otherwise).
  const PowerUI* display = engine.FindComponent<PowerUI>();
  const std::string key = display ? display->Player_Coins : std::string("power");
  eng::SettingsStore& store = eng::SettingsStore::Default();
  out += store.KindOf(key) == eng::SettingsStore::ValueKind::Int
             ? fmt::format("power counter: {}\n", store.GetInt(key, 0))
             : std::string("power counter: none stored\n");
  out += fmt::format("living opponents: {}\n", M1_Mgr::AiAmount());
  std::string player = "none";
  for (PuppetCtrl* ctrl : engine.FindComponents<PuppetCtrl>()) {
    if (ctrl->CtrlType != CtrlType::Player) continue;
    const PuppetHealth* health = ctrl->GetComponent<PuppetHealth>();
    player = health ? std::to_string(health->currentHealth) : "unknown";
    break;
  }
  out += fmt::format("player health: {}\n", player);
  out += fmt::format("time scale: {}\n", engine.GetClock().TimeScale());
  return out;
}
