#pragma once
// SceneComponent: the shell's scene loader, on the child "SceneMgr" of the
// entry object. A load shows the start screen's notice page (UIComponent's
// pag_Advise) at once, keeps the shell object (UIComponent's mysdk) across the
// change, replaces the current scene asynchronously and hides the notice page
// in the first frame in which the load has finished. A second call during a
// load starts a second load.
#include <cstdint>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace Vornak {

class SceneComponent : public eng::Component {
 public:
  std::string sceneName;  // the scene to load by name
  int32_t sceneID = 1;    // the build index to load
  bool IsID = true;       // true: by sceneID; false: by sceneName

  void LoadSceneAsync(int sceneID);
  void LoadSceneAsync(const std::string& sceneName);
  // The routine that performs the load.
  eng::Routine LoadingScreen();

  static void DescribeFields(eng::Fields<SceneComponent>& f) {
    f.Add("sceneName", &SceneComponent::sceneName)
        .Add("sceneID", &SceneComponent::sceneID)
        .Add("IsID", &SceneComponent::IsID);
  }
};

}  // namespace Vornak
