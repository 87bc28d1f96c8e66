// brawler: the game.
//
//   brawler [options]
//       opens the window and plays until it is closed or Escape is pressed;
//   brawler --headless --frames N [options]
//       runs N frames of 1/60 s with no window, prints the battle report, exits 0;
//   brawler --screenshot FILE --frames N [options]
//       runs N frames offscreen (no display needed) and writes the last one as a PNG;
//   brawler --headless --scenario FILE [options]
//       runs headless under the script in FILE, then prints a summary (scenario.h);
//   brawler --scenario FILE --window [options]
//       the same, each frame drawn in the window (memory of a whole drawn flow: bench/flow_memory).
// The options are the table in options.cpp (scripted presses: input_options.h;
// scripted clicks: ui_clicks.h).
// SIGINT and SIGTERM end every mode within a frame (exit status 128 + the
// signal), the settings store closed.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/host.h"
#include "engine/platform/settings_store.h"
#include "engine/render/dev_overlay.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_system.h"
#include "game/GameTypes.h"
#include "game/combat/BattleReport.h"
#include "allocator.h"
#include "input_options.h"
#include "options.h"
#include "scenario.h"
#include "stop_signals.h"
#include "window_session.h"
#include "ui_clicks.h"

#ifndef BRAWLER_FONT_FILE
#define BRAWLER_FONT_FILE "assets/fonts/ui.otf"
#endif

namespace {

constexpr float kFrame_s = 1.0f / 60.0f;

// Runs the game as `opts` asks; the process's exit status.
int Run(const Options& opts) {
  if (!CheckOptions(opts)) return 2;
  if (!opts.log_file.empty() && !eng::Log::SetFile(opts.log_file)) return 1;
  // Before the store opens: its log lines are the script's too, and it may need a fresh data folder.
  std::optional<ScenarioRunner> scenario;
  if (opts.scenario) scenario.emplace(*opts.scenario, opts.data_dir);
  if (!opts.data_dir.empty()) eng::SetDataDir(opts.data_dir);
  // Opened now, so a store in use by another copy of the game is said at start.
  eng::SettingsStore::Default();

  // The window comes before the engine: it must outlive everything drawn in it.
  std::unique_ptr<eng::Window> window;
  if (!opts.headless) {
    eng::WindowOptions wo;
    wo.offscreen = !opts.Windowed();
    // The renderer draws into its own multisampled framebuffer (below) and
    // resolves it into the window's: the window needs no samples or depth.
    wo.depth_bits = 0;
    std::string why;
    window = eng::Window::Open(wo, &why);
    if (!window) {
      std::fprintf(stderr, "%s\n", NoDisplayHint(why).c_str());
      return 1;
    }
  }
  // Headless runs, screenshots and scenarios make no sound (a scenario's plays are recorded on game time).
  if (!opts.Windowed() || opts.scenario) eng::AudioSystem::UseSilentDevice(true);

  RegisterGameTypes();
  eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);  // the face the build cut into its assets
  eng::EngineConfig config;
  config.assets_dir = opts.assets_dir;
  config.seed = opts.seed;
  eng::Engine engine(config);
  // A drawn scenario runs as it does headless: the desktop host's advert pictures stay hidden.
  const bool adverts_drawn = window != nullptr && !opts.scenario;
  if (!ApplyPlatformOptions(opts.platform, opts.assets_dir, engine, adverts_drawn)) return 2;
  if (scenario && !scenario->Start(engine)) return 1;
  if (!engine.Scenes().ReadBuildList()) return 1;
  if (!engine.Scenes().LoadNow(opts.start_scene)) return 1;
  SchedulePresses(engine, opts.presses);
  ScheduleClicks(engine, opts.clicks);

  eng::RendererOptions render_options;
  render_options.msaa_samples = 4;  // smooth edges, in the window and in screenshots alike
  render_options.msaa_bands = 3;    // through a third-of-a-frame multisampled framebuffer: 15 MB less
                                    // (each band redraws the passes: about 30 k instructions a band)
  eng::Renderer* renderer = window ? eng::Renderer::Attach(engine, *window, render_options) : nullptr;
  if (window && !renderer) {
    std::fprintf(stderr, "brawler: the renderer could not start (see the log above); run with --headless\n");
    return 1;
  }

  if (scenario) {
    // The renderer's frame polls the window; closing it ends the script there.
    if (window) scenario->StopWhen("the window was closed", [&window] { return window->QuitRequested(); });
    return scenario->Run(engine);
  }
  long frames = 0;
  if (opts.Windowed()) {
    ConnectWindowInput(engine, *window);
    std::unique_ptr<eng::DevOverlay> overlay = AttachDevOverlay(*renderer);  // F12
    eng::FramePacer pacer(window->RefreshRate_hz());
    while (!window->QuitRequested() && !StopSignal() && !eng::QuitRequested()) {
      if (window->IsMinimized()) {
        // In the background: no frames, so game time (the power tick, the advert
        // loops) stands still; the pacer caps the first frame back.
        window->WaitForEvent(0.25f);
        window->PollEvents();
        continue;
      }
      engine.RunFrame(pacer.NextFrame_s());
      ++frames;
    }
    LogWindowEnd(engine, *renderer, frames);
  } else {
    while (frames < opts.frames && !StopSignal() && !eng::QuitRequested()) {
      engine.RunFrame(kFrame_s);
      ++frames;
    }
  }
  if (int signal_number = StopSignal()) {
    eng::Log::Info("stopped by signal {} after {} frames of scene \"{}\"", signal_number, frames,
                   engine.Scenes().ActiveName());
    return 128 + signal_number;
  }
  if (opts.Windowed()) return 0;
  eng::Log::Info("ran {} frames of scene \"{}\"", frames, engine.Scenes().ActiveName());
  if (renderer && !renderer->SaveScreenshot(opts.screenshot)) return 1;
  std::fputs(BattleReport(engine).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  InstallStopSignals();  // before SDL starts, which keeps handlers already there
  std::optional<Options> opts = ParseOptions(argc, argv);
  if (!opts) return 2;
  int status = Run(*opts);
  // The engine is gone; close the settings store before the process ends.
  eng::SettingsStore::SetDefault(nullptr);
  return status;
}
