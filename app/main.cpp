// brawler: the game.
//
//   brawler [--start-scene INDEX] [--seed N] [--data-dir DIR] [--log-file FILE] [--assets-dir DIR]
//       opens the window and plays until it is closed or Escape is pressed;
//   brawler --headless --frames N [...]
//       runs N frames of 1/60 s with no window, prints the battle report, exits 0;
//   brawler --screenshot FILE --frames N [...]
//       runs N frames offscreen (no display needed) and writes the last one as a PNG.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/host.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_system.h"
#include "app/platform_options.h"
#include "app/ui_clicks.h"
#include "game/GameTypes.h"
#include "game/combat/BattleReport.h"

#ifndef BRAWLER_ASSETS_DIR
#define BRAWLER_ASSETS_DIR "assets"
#endif
#ifndef BRAWLER_FONT_FILE
#define BRAWLER_FONT_FILE "assets/fonts/ui.otf"
#endif

namespace {

constexpr float kFrame_s = 1.0f / 60.0f;

struct Options {
  bool headless = false;
  long frames = -1;
  int start_scene = 0;
  std::uint32_t seed = 5489u;
  std::string screenshot;
  std::string data_dir;
  std::string log_file;
  std::string assets_dir = BRAWLER_ASSETS_DIR;
  PlatformOptions platform;
  UiClicks clicks;
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: brawler [--start-scene INDEX] [--seed N] [--data-dir DIR] [--log-file FILE]\n"
               "               [--assets-dir DIR]                      play in a window\n"
               "       brawler --headless --frames N [options]          run without a window\n"
               "       brawler --screenshot FILE --frames N [options]   write the last frame as a PNG\n");
  PrintPlatformUsage(to);
  UiClicks::PrintUsage(to);
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns nullopt (after printing why) when the command line is unusable.
std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "brawler: %s needs a value\n", what);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(0);
    } else if (a == "--frames" || a == "--start-scene" || a == "--seed") {
      const char* v = value(argv[i]);
      bool ok = v && (a == "--frames"        ? ParseNumber(v, o.frames) && o.frames >= 0
                      : a == "--start-scene" ? ParseNumber(v, o.start_scene)
                                             : ParseNumber(v, o.seed));
      if (!ok) {
        if (v) std::fprintf(stderr, "brawler: %s: \"%s\" is not a valid number\n", argv[i - 1], v);
        return std::nullopt;
      }
    } else if (a == "--data-dir" || a == "--log-file" || a == "--assets-dir" || a == "--screenshot") {
      const char* v = value(argv[i]);
      if (!v) return std::nullopt;
      (a == "--data-dir"     ? o.data_dir
       : a == "--log-file"   ? o.log_file
       : a == "--assets-dir" ? o.assets_dir
                             : o.screenshot) = v;
    } else if (int taken = TakePlatformOption(argc, argv, i, o.platform)) {
      if (taken < 0) return std::nullopt;
    } else if (int taken_click = o.clicks.TakeOption(argc, argv, i)) {
      if (taken_click < 0) return std::nullopt;
    } else {
      std::fprintf(stderr, "brawler: unknown option \"%s\"\n", argv[i]);
      Usage(stderr);
      return std::nullopt;
    }
  }
  if ((o.headless || !o.screenshot.empty()) && o.frames < 0) {
    std::fprintf(stderr, "brawler: %s needs --frames N\n", o.headless ? "--headless" : "--screenshot");
    return std::nullopt;
  }
  if (o.headless && !o.screenshot.empty()) {
    std::fprintf(stderr, "brawler: --screenshot draws, so it cannot be --headless\n");
    return std::nullopt;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> opts = Parse(argc, argv);
  if (!opts) return 2;
  const bool windowed = !opts->headless && opts->screenshot.empty();
  if (!opts->log_file.empty() && !eng::Log::SetFile(opts->log_file)) return 1;
  if (!opts->data_dir.empty()) eng::SetDataDir(opts->data_dir);

  // The window comes before the engine: it must outlive everything drawn in it.
  std::unique_ptr<eng::Window> window;
  if (!opts->headless) {
    eng::WindowOptions wo;
    wo.offscreen = !windowed;
    std::string why;
    window = eng::Window::Open(wo, &why);
    if (!window) {
      std::fprintf(stderr, "brawler: %s; to run without a window: brawler --headless --frames N\n", why.c_str());
      return 1;
    }
  }
  if (!windowed) eng::AudioSystem::UseSilentDevice(true);  // headless runs and screenshots make no sound

  RegisterGameTypes();
  eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);  // the face the build cut into its assets
  eng::EngineConfig config;
  config.assets_dir = opts->assets_dir;
  config.seed = opts->seed;
  eng::Engine engine(config);
  if (!ApplyPlatformOptions(opts->platform, opts->assets_dir, engine, window != nullptr)) return 2;
  if (!engine.Scenes().ReadBuildList()) return 1;
  if (!engine.Scenes().LoadNow(opts->start_scene)) return 1;

  eng::Renderer* renderer = window ? eng::Renderer::Attach(engine, *window) : nullptr;
  if (window && !renderer) {
    std::fprintf(stderr, "brawler: the renderer could not start (see the log above); run with --headless\n");
    return 1;
  }

  if (windowed) {
    eng::FramePacer pacer(window->RefreshRate_hz());
    while (!window->QuitRequested() && !eng::QuitRequested()) {
      if (window->IsMinimized()) {
        // In the background: no frames, so game time (the power tick, the advert loops)
        // stands still; the first frame back is capped by the pacer.
        window->WaitForEvent(0.25f);
        window->PollEvents();
        continue;
      }
      opts->clicks.BeforeFrame(engine);
      engine.RunFrame(pacer.NextFrame_s());
    }
    return 0;
  }

  for (long i = 0; i < opts->frames && !eng::QuitRequested(); ++i) {
    opts->clicks.BeforeFrame(engine);
    engine.RunFrame(kFrame_s);
  }
  eng::Log::Info("ran {} frames of scene \"{}\"", opts->frames, engine.Scenes().ActiveName());
  if (renderer && !renderer->SaveScreenshot(opts->screenshot)) return 1;
  std::fputs(BattleReport(engine).c_str(), stdout);
  return 0;
}
