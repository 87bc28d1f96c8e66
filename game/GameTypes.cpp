/*
 * Fills the engine's registries with what data files may name: enum values by text, component
 * types by class name, and two methods as operations. RegisterGameTypes is the single entry; it
 * runs the engine modules' registrations, then the enum names, then the game's components, some
 * directly and some through the Register functions of the UI, shell, ad, input, economy and HUD
 * code. The strings are the link to the data, so changing one cuts off any file that still uses
 * the old text.
 */
#include "game/GameTypes.h"

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "engine/core/message.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/combat/AudioMgr.h"
#include "game/combat/CombatLayers.h"
#include "game/combat/CombatTypes.h"
#include "game/combat/Damage.h"
#include "game/combat/PuppetAiMono.h"
#include "game/combat/PuppetCtrl.h"
#include "game/combat/PuppetLook.h"
#include "game/economy/EconomyTypes.h"
#include "game/framework/UIGroup.h"
#include "game/input/InputTypes.h"
#include "game/scenes/ScenarioMgr.h"
#include "game/shell/ShellTypes.h"
#include "game/shell/ads/AdTypes.h"
#include "game/ui/BattleHud.h"
#include "game/ui/InGameGroup.h"
#include "game/ui/UITypes.h"

namespace {
// Pairs each enumerator's text with its number, written out again as a literal. Nothing ties these
// lists to the enums in CombatTypes.h, so adding or renumbering an enumerator has to be done in
// both places.
void RegisterEnums() {
  eng::RegisterEnumNames<CtrlType>({{"Player", 0}, {"AI", 1}});
  eng::RegisterEnumNames<StateEnum>({{"Spawn", -1},      {"Default", 0},     {"Idle", 1},       {"Walk", 2},
                                     {"Run", 3},         {"CrouchIdle", 4},  {"CrouchWalk", 5}, {"CrouchRun", 6},
                                     {"Jump", 7},        {"Fall", 8},        {"Land", 9},       {"WallClimb", 10},
                                     {"WallGrab", 11},   {"WallJump", 12},   {"WallSlider", 13}, {"LedgeHold", 14},
                                     {"LedgeClimb", 15}, {"Chase", 16},      {"Dash", 17},      {"Hit", 18},
                                     {"Death", 19},      {"Attack", 20},     {"Skill", 21}});
  eng::RegisterEnumNames<DamageableType>({{"Head", 0}, {"Body", 1}, {"Arm", 2}, {"Leg", 3}});
  // The number is not always the digits less one: the names skip from Team6 to Team8, so Team8
  // stands for 6 and Team12 for 10.
  eng::RegisterEnumNames<PuppetTeam>({{"Team1", 0},
                                      {"Team2", 1},
                                      {"Team3", 2},
                                      {"Team4", 3},
                                      {"Team5", 4},
                                      {"Team6", 5},
                                      {"Team8", 6},
                                      {"Team9", 7},
                                      {"Team10", 8},
                                      {"Team11", 9},
                                      {"Team12", 10}});
  eng::RegisterEnumNames<AudioType>(
      {{"AttackWood", 0}, {"AttackWall", 1}, {"AttackPuppet", 2}, {"AttackWeapon", 3}, {"Death", 4}});
}
}  // namespace

void RegisterGameTypes() {
  static bool done = false;
  // The flag is set before the work starts, so a repeated call returns here, even one made from
  // inside a registration below.
  if (done) return;
  done = true;
  eng::RegisterAudioTypes();
  eng::RegisterPhysicsTypes();
  eng::RegisterAnimationTypes();
  eng::RegisterRenderTypes();
  // Enum names go in ahead of the game's components, some of which have enum fields, such as
  // AudioReceive with playAudio.
  RegisterEnums();
  // framework
  eng::RegisterComponent<UIGroup>("UIGroup");
  // scenes
  eng::RegisterComponent<ScenarioMgr>("ScenarioMgr");
  eng::RegisterComponent<ScenarioStartMono>("ScenarioStartMono");
  eng::RegisterComponent<ScenarioStart_Scene1>("ScenarioStart_Scene1");
  // ui
  RegisterUITypes();
  eng::RegisterComponent<InGameGroup>("InGameGroup");
  // combat
  eng::RegisterComponent<PuppetCtrl>("PuppetCtrl");
  eng::RegisterComponent<AnimatorTrigger>("AnimatorTrigger");
  // The text is the operation's name and the member pointer is what runs, so the C++ method can be
  // renamed as long as the text stays.
  eng::RegisterOperation<AnimatorTrigger>("AttackFinish", &AnimatorTrigger::AttackFinish);
  eng::RegisterOperation<AnimatorTrigger>("HitFinish", &AnimatorTrigger::HitFinish);
  eng::RegisterComponent<PuppetHealth>("PuppetHealth");
  eng::RegisterComponent<DamageablePart>("DamageablePart");
  eng::RegisterComponent<Weapon>("Weapon");
  eng::RegisterComponent<AudioMgr>("AudioMgr");
  eng::RegisterComponent<AudioReceive>("AudioReceive");
  eng::RegisterComponent<PuppetAiMono>("PuppetAiMono");
  eng::RegisterComponent<CombatLayers>("CombatLayers");
  eng::RegisterComponent<PuppetLook>("PuppetLook");
  RegisterShellTypes();
  RegisterAdTypes();
  RegisterGameInputTypes();
  RegisterEconomyTypes();
  RegisterHudTypes();
}
