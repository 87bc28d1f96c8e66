/*
 * Makes the listed component classes and two named operations known to the engine under string
 * names.
 */
#include "game/economy/EconomyTypes.h"

#include "engine/core/fields.h"
#include "engine/core/message.h"
#include "game/economy/PowerUI.h"
#include "game/economy/ResourceWindow.h"
#include "game/economy/Treasure.h"
#include "game/ui/FailWnd.h"
#include "game/ui/InGameGroup.h"
#include "game/ui/MainMenuWnd.h"
#include "game/ui/PauseWnd.h"
#include "game/ui/WinWnd.h"

void RegisterEconomyTypes() {
  static bool done = false;
  if (done) return;
  // Set before the registrations, so a second call returns at once and no name is registered
  // twice.
  done = true;
  eng::RegisterComponent<ResourceWindow>("ResourceWindow");
  eng::RegisterComponent<PowerUI>("PowerUI");
  eng::RegisterComponent<TreasureWindow>("TreasureWindow");
  eng::RegisterComponent<Treasure>("Treasure");
  // Bound to the TreasureChest class, which is not itself registered as a component here.
  eng::RegisterOperation<TreasureChest>("CloseTreasure", &TreasureChest::CloseTreasure);
  eng::RegisterComponent<MainMenuWnd>("MainMenuWnd");
  eng::RegisterComponent<PauseWnd>("PauseWnd");
  eng::RegisterComponent<FailWnd>("FailWnd");
  eng::RegisterComponent<WinWnd>("WinWnd");
  eng::RegisterOperation<InGameGroup>("PauseGame", &InGameGroup::PauseGame);
}
