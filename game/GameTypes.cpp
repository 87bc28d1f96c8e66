#include "game/GameTypes.h"

#include "engine/audio/audio.h"
#include "engine/core/fields.h"
#include "game/framework/UIGroup.h"
#include "game/scenes/ScenarioMgr.h"

void RegisterGameTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  eng::RegisterAudioTypes();
  // framework
  eng::RegisterComponent<UIGroup>("UIGroup");
  // scenes
  eng::RegisterComponent<ScenarioMgr>("ScenarioMgr");
  eng::RegisterComponent<ScenarioStartMono>("ScenarioStartMono");
  eng::RegisterComponent<ScenarioStart_Scene1>("ScenarioStart_Scene1");
}
