/*
 * Attaches the developer overlay to a renderer's window and logs a closing report of the run. The
 * report reads the active scene and its live components, so it must come before the engine is
 * destroyed.
 */
#include "app/window_session.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/render/dev_overlay.h"
#include "engine/render/renderer.h"
#include "game/combat/PuppetCtrl.h"

#ifndef BRAWLER_FONT_FILE
// Fallback for builds that define no font path of their own.
#define BRAWLER_FONT_FILE "assets/fonts/ui.otf"
#endif

std::unique_ptr<eng::DevOverlay> AttachDevOverlay(eng::Renderer& renderer) {
  auto overlay = eng::DevOverlay::Attach(renderer, BRAWLER_FONT_FILE);
  // The advert gate logs "屏蔽原因 : ..." (and "宝箱屏蔽原因 : ...") each time it refuses.
  overlay->WatchLog("advert gate last refused", "屏蔽原因");
  return overlay;
}

void LogWindowEnd(eng::Engine& engine, eng::Renderer& renderer, long frames) {
  const eng::Window& window = renderer.GetWindow();
  eng::Log::Info("window: ended after {} frames of scene \"{}\" at {}x{} px", frames, engine.Scenes().ActiveName(),
                 window.Width_px(), window.Height_px());
  // The first player found is logged and the search stops; a scene without one adds no line.
  for (PuppetCtrl* ctrl : engine.FindComponents<PuppetCtrl>()) {
    if (ctrl->CtrlType != CtrlType::Player) continue;
    eng::Vec3 p = ctrl->Owner()->Position();
    eng::Log::Info("window: player at {:.2f} {:.2f}", p.x, p.z);
    break;
  }
}
