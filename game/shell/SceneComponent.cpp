#include "game/shell/SceneComponent.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "game/shell/GameEntry.h"
#include "game/shell/UIComponent.h"

namespace Vornak {

namespace {
eng::Object* NoticePage() {
  UIComponent* ui = GameEntry::UI();
  return ui ? ui->pag_Advise.Get() : nullptr;
}
}  // namespace

void SceneComponent::LoadSceneAsync(int id) {
  IsID = true;
  if (eng::Object* page = NoticePage()) page->SetActive(true);
  sceneID = id;
  StartRoutine(LoadingScreen());
}

void SceneComponent::LoadSceneAsync(const std::string& name) {
  IsID = false;
  if (eng::Object* page = NoticePage()) page->SetActive(true);
  sceneName = name;
  StartRoutine(LoadingScreen());
}

eng::Routine SceneComponent::LoadingScreen() {
  if (UIComponent* ui = GameEntry::UI(); ui && ui->mysdk) {
    // Only a root can be kept; keeping a child keeps the root it belongs to.
    eng::Object* root = ui->mysdk.Get();
    while (root->Parent()) root = root->Parent();
    root->KeepAcrossLoads();
  }
  eng::SceneManager& scenes = GetEngine().Scenes();
  eng::AsyncOp op = IsID ? scenes.LoadAsync(sceneID) : scenes.LoadAsync(sceneName);
  // A refused load (logged by the scene manager) hides the page at once.
  while (op && !op->IsDone()) co_await eng::NextFrame();
  if (eng::Object* page = NoticePage()) page->SetActive(false);
}

}  // namespace Vornak
