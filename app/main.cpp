// brawler: the game.
//
//   brawler --headless --frames N [--start-scene INDEX] [--seed N]
//           [--data-dir DIR] [--log-file FILE] [--assets-dir DIR]
//
// Headless: loads the start scene (default 0) and runs N frames of 1/60 s with
// no window, then exits 0. Without --headless the window build is not there yet.
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/data_dir.h"
#include "game/GameTypes.h"

#ifndef BRAWLER_ASSETS_DIR
#define BRAWLER_ASSETS_DIR "assets"
#endif

namespace {

struct Options {
  bool headless = false;
  long frames = -1;
  int start_scene = 0;
  std::uint32_t seed = 5489u;
  std::string data_dir;
  std::string log_file;
  std::string assets_dir = BRAWLER_ASSETS_DIR;
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: brawler --headless --frames N [--start-scene INDEX] [--seed N]\n"
               "               [--data-dir DIR] [--log-file FILE] [--assets-dir DIR]\n");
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
    } else if (a == "--data-dir" || a == "--log-file" || a == "--assets-dir") {
      const char* v = value(argv[i]);
      if (!v) return std::nullopt;
      (a == "--data-dir" ? o.data_dir : a == "--log-file" ? o.log_file : o.assets_dir) = v;
    } else {
      std::fprintf(stderr, "brawler: unknown option \"%s\"\n", argv[i]);
      Usage(stderr);
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<Options> opts = Parse(argc, argv);
  if (!opts) return 2;
  if (!opts->headless) {
    std::printf("brawler: the window build is not there yet; run with --headless --frames N\n");
    return 0;
  }
  if (opts->frames < 0) {
    std::fprintf(stderr, "brawler: --headless needs --frames N\n");
    return 2;
  }
  if (!opts->log_file.empty() && !eng::Log::SetFile(opts->log_file)) return 1;
  if (!opts->data_dir.empty()) eng::SetDataDir(opts->data_dir);

  RegisterGameTypes();
  eng::EngineConfig config;
  config.assets_dir = opts->assets_dir;
  config.seed = opts->seed;
  eng::Engine engine(config);
  if (!engine.Scenes().ReadBuildList()) return 1;
  if (!engine.Scenes().LoadNow(opts->start_scene)) return 1;

  constexpr float kFrame_s = 1.0f / 60.0f;
  for (long i = 0; i < opts->frames; ++i) engine.RunFrame(kFrame_s);
  eng::Log::Info("ran {} frames of scene \"{}\"", opts->frames, engine.Scenes().ActiveName());
  return 0;
}
