/*
 * Parses the command line into Options through a table of rows, then checks the folders it names
 * against the file system. ParseOptions offers each word to the platform options first and then to
 * the table, where the row's setter stores the value. Rules between options are tested after the
 * whole line is read, so the order of words does not matter to them. CheckOptions is a second step
 * on the parsed result and may create the data folder. Both print the reason for a failure
 * themselves and leave the exit to the caller, except that --help exits at once.
 */
#include "options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "parse_number.h"

namespace {

// One row a command-line option. `value` names the option's value in the
// usage (null: a flag); `set` takes it and returns false when it is unusable.
struct OptionRow {
  const char* name;
  // Besides its place in the usage text, a non-null value tells ParseOptions to consume the next
  // word.
  const char* value;
  const char* help;
  // A plain function pointer, so the table's lambdas cannot capture: whatever a setter keeps has
  // to go into Options.
  bool (*set)(Options& o, const char* value);
};

// Rows are printed by Usage in this order. ParseOptions finds a row by its exact name.
const OptionRow kOptions[] = {
    {"--headless", nullptr, "run without a window or sound; needs --frames", [](Options& o, const char*) {
       o.headless = true;
       return true;
     }},
    {"--screenshot", "FILE", "run offscreen and write the last frame to FILE (PNG); needs --frames",
     [](Options& o, const char* v) {
       o.screenshot = v;
       return !o.screenshot.empty();
     }},
    {"--frames", "N", "how many frames of 1/60 s to run",
     [](Options& o, const char* v) { return ParseNumber(v, o.frames) && o.frames >= 0; }},
    {"--start-scene", "INDEX", "start in scene INDEX (0 entry, 1 main menu, 2 battle)",
     [](Options& o, const char* v) { return ParseNumber(v, o.start_scene); }},
    {"--seed", "N", "seed of the engine's random numbers", [](Options& o, const char* v) { return ParseNumber(v, o.seed); }},
    {"--data-dir", "DIR", "where settings are kept between runs", [](Options& o, const char* v) {
       o.data_dir = v;
       return !o.data_dir.empty();
     }},
    {"--log-file", "FILE", "also append every log line to FILE", [](Options& o, const char* v) {
       o.log_file = v;
       return !o.log_file.empty();
     }},
    {"--assets-dir", "DIR", "read scenes and resources from DIR", [](Options& o, const char* v) {
       o.assets_dir = v;
       return !o.assets_dir.empty();
     }},
    {"--press", "CONTROL@START[+SECONDS]", "press CONTROL at START s of game time for SECONDS (0.1); repeatable",
     [](Options& o, const char* v) { return AddPress(v, o.presses); }},
    {"--press-file", "FILE", "the presses in FILE, one CONTROL@START[+SECONDS] a line",
     [](Options& o, const char* v) { return AddPressFile(v, o.presses); }},
    {"--scenario", "FILE", "run headless under the script in FILE (README: Scenarios); no --frames",
     [](Options& o, const char* v) {
       // The script is read during parsing, so a bad one ends the program before a window or
       // engine exists.
       o.scenario = LoadScenario(v);
       return o.scenario.has_value();
     }},
    {"--window", nullptr, "with --scenario: draw the run in a window on the display, a frame of 1/60 s each",
     [](Options& o, const char*) {
       o.scenario_window = true;
       return true;
     }},
    {"--click", "X,Y@SECONDS", "a UI click at canvas X,Y after SECONDS of real time; repeatable",
     [](Options& o, const char* v) { return AddClick(v, o.clicks); }},
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: brawler [options]                             play in a window\n"
               "       brawler --headless --frames N [options]       run without a window\n"
               "       brawler --screenshot FILE --frames N [options] write the last frame as a PNG\n"
               "       brawler --headless --scenario FILE [options]  run under a script\n"
               "options:\n");
  for (const OptionRow& row : kOptions) {
    std::string left = std::string(row.name) + (row.value ? std::string(" ") + row.value : std::string());
    // Names are padded to 20 columns. A longer one, such as --press with its value, pushes its
    // help text to the right instead of being cut.
    std::fprintf(to, "  %-20s %s\n", left.c_str(), row.help);
  }
  PrintPlatformUsage(to);
}

// Compares whole words, so "--frames=60" is not found; the value has to be the next word. Null
// means no such option.
const OptionRow* Find(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Why `dir` cannot hold files of ours; empty when it can.
std::string FolderProblem(const std::filesystem::path& dir) {
  // The error_code overload keeps a failed lookup from throwing; the result is judged from the
  // status alone.
  std::error_code ec;
  auto status = std::filesystem::status(dir, ec);
  if (!std::filesystem::exists(status)) return "does not exist";
  if (!std::filesystem::is_directory(status)) return "is not a directory";
  // Creating a file in a folder takes both write and search permission on it, hence W_OK and X_OK
  // together.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "is not writable";
  return {};
}

}  // namespace

// The index i has three movers: the loop, TakePlatformOption (by reference) and the value step
// below. Each option must leave i on its own last word, so that the loop's ++i lands on the next
// option.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(0);
    }
    // 1 means taken with its value, -1 means refused with the reason already printed, and 0 falls
    // through to the table.
    if (int taken = TakePlatformOption(argc, argv, i, o.platform)) {
      if (taken < 0) return std::nullopt;
      continue;
    }
    const OptionRow* row = Find(a);
    if (!row) {
      std::fprintf(stderr, "brawler: unknown option \"%s\"\n", argv[i]);
      Usage(stderr);
      return std::nullopt;
    }
    const char* value = nullptr;
    if (row->value) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "brawler: %s needs a value (%s)\n", row->name, row->value);
        return std::nullopt;
      }
      // The next word is the value whatever it looks like: "--screenshot --frames" names a file
      // "--frames".
      value = argv[++i];
    }
    // Setters such as AddPress print their own reason first; this line then names the option and
    // the value.
    if (!row->set(o, value)) {
      std::fprintf(stderr, "brawler: %s: \"%s\" is not a valid %s\n", row->name, value ? value : "",
                   row->value ? row->value : "flag");
      return std::nullopt;
    }
  }
  if (o.scenario_window && (!o.scenario || o.headless)) {
    std::fprintf(stderr, "brawler: --window draws a scenario: %s\n",
                 o.scenario ? "drop --headless" : "give --scenario FILE");
    return std::nullopt;
  }
  // A scenario runs headless unless it is drawn.
  if (o.scenario && !o.scenario_window) o.headless = true;
  // Tested before the --headless and --screenshot clash below: headless has just been set for an
  // undrawn scenario, and that message would name an option the user may not have typed.
  if (o.scenario && (o.frames >= 0 || !o.screenshot.empty())) {
    std::fprintf(stderr, "brawler: --scenario runs headless for as long as its steps say: drop %s\n",
                 o.frames >= 0 ? "--frames" : "--screenshot");
    return std::nullopt;
  }
  // Without --frames the count is still -1, and these modes have no other end. "--frames 0"
  // passes.
  if ((o.headless || !o.screenshot.empty()) && o.frames < 0 && !o.scenario) {
    std::fprintf(stderr, "brawler: %s needs --frames N\n", o.headless ? "--headless" : "--screenshot");
    return std::nullopt;
  }
  if (o.headless && !o.screenshot.empty()) {
    std::fprintf(stderr, "brawler: --screenshot draws, so it cannot be --headless\n");
    return std::nullopt;
  }
  return o;
}

bool CheckOptions(const Options& o) {
  namespace fs = std::filesystem;
  if (!o.data_dir.empty()) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and is left for
    // FolderProblem to refuse. When the folder is missing, create_directories overwrites the
    // lookup's error in ec with its own result.
    if (!fs::exists(fs::symlink_status(o.data_dir, ec))) fs::create_directories(o.data_dir, ec);
    if (ec) {
      std::fprintf(stderr, "brawler: --data-dir \"%s\" cannot be created: %s\n", o.data_dir.c_str(),
                   ec.message().c_str());
      return false;
    }
    if (std::string why = FolderProblem(o.data_dir); !why.empty()) {
      std::fprintf(stderr, "brawler: --data-dir \"%s\" %s\n", o.data_dir.c_str(), why.c_str());
      return false;
    }
  }
  if (!o.screenshot.empty()) {
    fs::path file(o.screenshot);
    // "shot.png" has no parent path and is checked against "."; "out/shot.png" is checked against
    // "out".
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (std::string why = FolderProblem(folder); !why.empty()) {
      std::fprintf(stderr, "brawler: --screenshot \"%s\": its folder \"%s\" %s\n", o.screenshot.c_str(),
                   folder.c_str(), why.c_str());
      return false;
    }
    std::error_code ec;
    // A directory with the screenshot's own name passes the folder check above, so it is caught
    // separately. A file that does not exist yet is fine.
    if (fs::is_directory(file, ec)) {
      std::fprintf(stderr, "brawler: --screenshot \"%s\" is a directory, not a file\n", o.screenshot.c_str());
      return false;
    }
  }
  return true;
}

// Returned without a line end; the caller adds it when printing.
std::string NoDisplayHint(const std::string& why) {
  return "brawler: " + why +
         "; without a display run the battle headless (brawler --headless --frames N --start-scene 2) or draw "
         "it offscreen (brawler --screenshot FILE.png --frames N --start-scene 2)";
}
