/*
 * Registers the UI component types by name, the engine's own ahead of the game's; the static flag
 * makes every call after the first return at once.
 */
#include "game/ui/UITypes.h"

#include "engine/core/fields.h"
#include "engine/ui/canvas.h"
#include "game/ui/LoadingUI.h"
#include "game/ui/PromptWnd.h"
#include "game/ui/UIBase.h"
#include "game/ui/UIManager.h"

void RegisterUITypes() {
  static bool done = false;
  if (done) return;
  done = true;
  eng::RegisterUiTypes();
  eng::RegisterComponent<UIBase>("UIBase");
  eng::RegisterComponent<UIEventTrigger>("UIEventTrigger");
  eng::RegisterComponent<UIManager>("UIManager");
  eng::RegisterComponent<LoadingUI>("LoadingUI");
  eng::RegisterComponent<PromptWnd>("PromptWnd");
}
