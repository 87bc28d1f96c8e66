#pragma once
// Scene switching between the main menu and the battle, announced through the
// event center. The manager persists across loads, so a load started from a
// window of the old scene carries on after that scene is gone.
#include <cstdint>

#include "engine/core/routine.h"
#include "game/framework/Singleton.h"

enum class ScenarioEnum : std::int32_t { MainMenu = 1, MainScene = 2 };

class ScenarioMgr : public SingletonMono<ScenarioMgr> {
 public:
  // Starts a load routine; its first steps (the three "before" events and the
  // load request) run inside the call; AfterSceneLoad follows once the scene is
  // active (a frame later when the engine refused the index; never when the
  // load failed, which keeps the old scene). There is no guard against overlapping loads.
  void LoadScene(int _index);
  void LoadScene(ScenarioEnum _index) { LoadScene(static_cast<int>(_index)); }

 private:
  eng::Routine LoadRoutine(int index);
};

// A scene's start hook: OnStart() runs at the component's first frame.
class ScenarioStartMono : public eng::Component {
 public:
  void OnFirstFrame() override { OnStart(); }
  virtual void OnStart() {}
};

// The battle scene's hook: the opponent count starts from zero at each load.
class ScenarioStart_Scene1 : public ScenarioStartMono {
 public:
  void OnCreate() override;
};
