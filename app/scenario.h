#pragma once
// Scenarios: the real game run headless under a script, for QA and for the
// end-to-end tests (tests/app/scenarios/, scenarios/).
//
//   brawler --headless --scenario FILE [--data-dir DIR] [options]
//
// The game starts as always (the entry scene, the settings store in DIR or,
// without --data-dir, in a fresh folder removed at the end, the desktop
// host); the script's steps then run in order, one a line (the format and
// every step: README.md, "Scenarios"). Steps before the first step that
// needs the game running (platform, host, reply, store, clock) apply before
// the first scene loads. The log goes to stderr with frame numbers, each
// step as "scenario: line N: STEP"; at the end a summary goes to stdout:
// the scene, the coin and power balances, the power counter, the living
// opponents, the player's health, the time scale.
//
// Exit status: 0 when the script ran to its end; 1 when a step could not be
// done or a check failed ("scenario: FILE:LINE: STEP: why", the rest is not
// run); 2 for a script that cannot be read (missing, empty, binary, an
// unknown step, a malformed line), said before the first frame with its line.
// A drawn scenario whose window is closed stops after that frame with status
// 1 ("scenario: FILE: the window was closed at line N, after M frames").
//
// Main thread only; the runner drives the frame loop itself (frames of 1/60 s).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Engine;
class LogCapture;
}  // namespace eng

// One step of a script, checked when the file is read.
struct ScenarioStep {
  enum class Kind {
    Platform, HostAuto, HostManual, Reply, ReplyText, Store, StoreDelete, ClockSet, ClockAdvance,
    RunFrames, RunUntilLog, Press, Set, Click, Drag, Type, Call,
    ExpectLog, ExpectNoLog, ExpectActive, ExpectInactive, ExpectLabel, ExpectStore, ExpectNoStore,
    ExpectScene, ExpectTimeScale, ExpectHostSent, ExpectHostNotSent, ExpectRequests,
  };
  Kind kind = Kind::RunFrames;
  int line = 0;
  std::string source;  // the line as written
  // The step's operands, by kind: a path, key, control, text or TYPE.OPERATION
  // in `text`; a second text (a label's text, a stored value, the call's
  // arguments, a store type) in `text2` and `text3`.
  std::string text, text2, text3;
  std::int64_t count = 0;       // frames, ids, codes, scene index, request count, clock seconds
  double x = 0, y = 0, seconds = 0;  // values, offsets, durations
  std::map<int, int> codes;     // host auto: per-id codes
  std::optional<int> utc_offset_s;  // clock set: the time's own offset
  std::optional<std::string> company, qq;  // platform: the lines given

  // Platform, host, reply, store and clock steps: those that come before the
  // first other step apply before the first scene loads.
  bool AppliesAtStart() const;
};

struct Scenario {
  std::string path;
  std::vector<ScenarioStep> steps;
};

// Reads and checks the script at `path`; nullopt after printing one line on
// stderr naming the file and the line ("brawler: FILE:LINE: why").
std::optional<Scenario> LoadScenario(const std::string& path);
// The same for a script's text (`name` stands for the file in messages); the
// error in `error` instead of stderr.
std::optional<Scenario> ParseScenario(const std::string& name, const std::string& text, std::string& error);

class ScenarioRunner {
 public:
  // Starts capturing the log (for `expect log`) and, without `data_dir`,
  // makes a fresh data folder. Make it before the settings store opens.
  ScenarioRunner(Scenario scenario, const std::string& data_dir);
  ~ScenarioRunner();  // closes the store and removes the fresh folder
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  // The steps that apply before the first scene loads; call after the host
  // is installed. False after logging why (the exit status is then Run's 1).
  bool Start(eng::Engine& engine);
  // The remaining steps, then the summary; the process's exit status.
  int Run(eng::Engine& engine);
  // Asked after every frame the runner runs; once it returns true the run
  // ends there as a failed one, the summary saying `why` (e.g. "the window
  // was closed"). Set before Run.
  void StopWhen(std::string why, std::function<bool()> stopped);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The summary's lines (the game's values), "scene: 1 MainMenu" and so on.
std::string ScenarioSummary(eng::Engine& engine);
