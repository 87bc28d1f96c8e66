#pragma once
// The brawler command line: one table of options (options.cpp), parsed into
// Options, then checked before the first frame.
//
// To add an option: a field here and a row in the table of options.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input_options.h"
#include "platform_options.h"
#include "scenario.h"
#include "ui_clicks.h"

#ifndef BRAWLER_ASSETS_DIR
#define BRAWLER_ASSETS_DIR "assets"
#endif

struct Options {
  bool headless = false;
  long frames = -1;  // -1: not given
  int start_scene = 0;
  std::uint32_t seed = 5489u;
  std::string screenshot;
  std::string data_dir;
  std::string log_file;
  std::string assets_dir = BRAWLER_ASSETS_DIR;
  std::vector<Press> presses;  // --press, --press-file (input_options.h)
  std::vector<UiClick> clicks;  // --click (ui_clicks.h)
  PlatformOptions platform;  // web endpoints, CAs, the desktop host, the wall clock
  std::optional<Scenario> scenario;  // --scenario: read and checked (scenario.h)
  bool scenario_window = false;      // --window: the scenario drawn in a window

  // Neither --headless nor --screenshot: a window on the display.
  bool Windowed() const { return !headless && screenshot.empty(); }
};

// The options of argv, or nullopt after printing why (the caller exits 2).
// --help prints the usage and exits 0.
std::optional<Options> ParseOptions(int argc, char** argv);

// What can be known wrong before the first frame: a --data-dir that is not a
// directory (or cannot be made), a --screenshot into a missing or unwritable
// folder. False after printing one line naming the option.
bool CheckOptions(const Options& options);

// The line printed when no window can be opened (`why` is the window's
// reason): how to run without a display.
std::string NoDisplayHint(const std::string& why);
