#pragma once
// The app's input set-up: SDL events of the window into the input system,
// and scripted presses for the command line: --press CONTROL@START[+SECONDS]
// (repeatable) and --press-file FILE (one such press a line; blank lines and
// lines starting with # are skipped). START and SECONDS are game time in
// seconds; a press holds 0.1 s unless SECONDS says otherwise. Presses of one
// control that overlap are held as one.
//
//   brawler --headless --frames 600 --start-scene 2 --press "<Keyboard>/w"@0+4 --press "<Keyboard>/j"@4.5
#include <string>
#include <string_view>
#include <vector>

namespace eng {
class Engine;
class Window;
}  // namespace eng

struct Press {
  std::string control;  // a button or axis control path ("<Keyboard>/w", "<Gamepad>/leftStick/up")
  double start_s = 0;
  double hold_s = 0.1;
};

// Why `control` cannot be pressed by a script (an unknown path, a path that
// names no single device, a device, or, unless `two_axes`, a two-axis
// control); empty when it can.
std::string ScriptedControlProblem(const std::string& control, bool two_axes);

// Reads "CONTROL@START[+SECONDS]"; false with `error` saying why.
bool ParsePress(std::string_view text, Press& out, std::string& error);

// The command line's side: adds the press in `text` (--press), or every
// press of the file at `path` (--press-file); false after printing one line
// on stderr saying what is wrong (the file's line included).
bool AddPress(const char* text, std::vector<Press>& presses);
bool AddPressFile(const char* path, std::vector<Press>& presses);

// Schedules the presses on the engine's input system (a gamepad is added
// when one of them needs it).
void SchedulePresses(eng::Engine& engine, const std::vector<Press>& presses);

// Feeds the window's events (keys, mouse, fingers, game controllers) to the
// engine's input system, runs its phase after each poll of the window, and
// starts SDL's game controllers (hot-plug). Call after Renderer::Attach.
void ConnectWindowInput(eng::Engine& engine, eng::Window& window);
