#include "game/scenes/ScenarioMgr.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/combat/M1_Mgr.h"
#include "game/framework/EventCenter.h"

void ScenarioMgr::LoadScene(int _index) { StartRoutine(LoadRoutine(_index)); }

eng::Routine ScenarioMgr::LoadRoutine(int index) {
  if (index < 0) {
    eng::Log::Error("要加载的场景名称为空");
    co_return;
  }
  EventCenter::CallEvent(EventType::BeforeSceneUnLoad);
  EventCenter::CallEvent(EventType::AfterSceneUnLoad);
  EventCenter::CallEvent(EventType::BeforeSceneLoad);
  // A refused load gives an empty operation: the wait is then one frame.
  eng::AsyncOp op = GetEngine().Scenes().LoadAsync(index, /*allow_activation=*/true);
  co_await eng::WaitFor(op);
  // A load that failed (an unusable scene file) left the old scene in place and
  // the engine has logged why: no scene was loaded, so none is announced.
  if (op && op->Failed()) co_return;
  EventCenter::CallEvent(EventType::AfterSceneLoad);
}

void ScenarioStart_Scene1::OnCreate() { M1_Mgr::SetAiAmount(0); }
