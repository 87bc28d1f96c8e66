/*
 * Turns press descriptions from the command line or a file into timed control events, and joins a
 * window's SDL events to the engine's input system. AddPress and AddPressFile both go through
 * ParsePress, which asks ScriptedControlProblem whether the control can be pressed. Accepted
 * presses gather in the caller's vector until SchedulePresses merges them by control and hands the
 * input system a down and an up event for each span. ConnectWindowInput is the separate path for
 * live input and shares no state with the scripted one.
 */
#include "app/input_options.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "engine/core/text_file.h"
#include "engine/input/input.h"
#include "app/parse_number.h"
#include "engine/render/window.h"

namespace {

// Stripping '\r' as well lets a press file with CRLF line ends parse. The result is a view into
// the caller's text and lives no longer than that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool ParsePress(std::string_view text, Press& out, std::string& error) {
  // The last '@' splits the text, so an '@' inside the control path stays with the control.
  auto at = text.rfind('@');
  if (at == std::string_view::npos) {
    error = "a press is CONTROL@START[+SECONDS], e.g. \"<Keyboard>/w\"@0+4";
    return false;
  }
  Press p;
  p.control = std::string(Trim(text.substr(0, at)));
  std::string_view when = Trim(text.substr(at + 1));
  // "<Keyboard>/w@0+4" gives start 0 and hold 4. Without a '+', hold_s keeps its default of 0.1.
  // Spaces around the '+' are refused, since ParseNumber takes no spaces.
  auto plus = when.find('+');
  std::string_view start = plus == std::string_view::npos ? when : when.substr(0, plus);
  if (!ParseNumber(start, p.start_s) || p.start_s < 0) {
    error = "START \"" + std::string(start) + "\" is not a number of seconds at or after 0";
    return false;
  }
  if (plus != std::string_view::npos) {
    std::string_view hold = when.substr(plus + 1);
    if (!ParseNumber(hold, p.hold_s) || p.hold_s <= 0) {
      error = "SECONDS \"" + std::string(hold) + "\" is not a number of seconds above 0";
      return false;
    }
  }
  error = ScriptedControlProblem(p.control, false);
  if (!error.empty()) return false;
  // `out` is written only here, so a refused press leaves the caller's value as it was.
  out = std::move(p);
  return true;
}

std::string ScriptedControlProblem(const std::string& control, bool two_axes) {
  std::string problem = eng::ControlPathProblem(control);
  if (!problem.empty()) return problem;
  if (control.starts_with("*")) {
    return "\"" + control + "\" names no single device; press \"<Keyboard>/...\", \"<Gamepad>/...\" or \"<Mouse>/...\"";
  }
  eng::ControlShape shape{};
  if (!eng::ControlPathShape(control, shape)) {
    return "\"" + control + "\" names a device; press one of its controls (\"" + control + "/...\")";
  }
  if (shape == eng::ControlShape::Vector2 && !two_axes) {
    return "\"" + control + "\" is a two-axis control; press one direction of it (\"" + control + "/up\")";
  }
  return {};
}

bool AddPress(const char* text, std::vector<Press>& presses) {
  Press p;
  std::string error;
  if (!ParsePress(text, p, error)) {
    std::fprintf(stderr, "brawler: --press \"%s\": %s\n", text, error.c_str());
    return false;
  }
  presses.push_back(std::move(p));
  return true;
}

bool AddPressFile(const char* path, std::vector<Press>& presses) {
  std::string text, error;
  if (!eng::ReadTextFile(path, text, error, 1u << 20)) {
    std::fprintf(stderr, "brawler: --press-file \"%s\": %s\n", path, error.c_str());
    return false;
  }
  // line_no counts blank and comment lines too, so the number in an error matches the line in the
  // file.
  std::size_t line_no = 0, pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    std::string_view line =
        Trim(std::string_view(text).substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    // A last line without '\n' is still read: `end` is npos, the view runs to the end of the text
    // and pos moves there to end the loop.
    pos = end == std::string::npos ? text.size() : end + 1;
    ++line_no;
    if (line.empty() || line.front() == '#') continue;
    Press p;
    if (!ParsePress(line, p, error)) {
      std::fprintf(stderr, "brawler: %s:%zu: %s\n", path, line_no, error.c_str());
      return false;
    }
    // Presses from lines before a bad one have already been added when the function returns false.
    presses.push_back(std::move(p));
  }
  return true;
}

void SchedulePresses(eng::Engine& engine, const std::vector<Press>& presses) {
  if (presses.empty()) return;
  eng::InputSystem& input = eng::InputSystem::Of(engine);
  // One held span per control: overlapping presses merge, so an early release
  // never cuts a longer press short.
  std::map<std::string, std::vector<std::pair<double, double>>> spans;
  // The key is the control's text, so two spellings of one control would get separate spans.
  for (const Press& p : presses) spans[p.control].push_back({p.start_s, p.start_s + p.hold_s});
  bool pad = false;
  for (auto& [control, list] : spans) {
    pad = pad || control.starts_with("<Gamepad>");
    // Sorting by start time lets one pass merge: each span needs comparing only with the last
    // merged one. Spans 0-4 and 3-5 become 0-5, and spans that just touch, 0-1 and 1-2, become
    // 0-2.
    std::sort(list.begin(), list.end());
    std::vector<std::pair<double, double>> merged;
    for (auto span : list) {
      if (!merged.empty() && span.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, span.second);
      } else {
        merged.push_back(span);
      }
    }
    for (auto [from, to] : merged) {
      input.ScheduleControl(from, control, {1, 0});
      input.ScheduleControl(to, control, {0, 0});
    }
  }
  if (pad && !input.FirstDevice(eng::DeviceKind::Gamepad)) input.QueueAddGamepad("Scripted gamepad");
}

void ConnectWindowInput(eng::Engine& engine, eng::Window& window) {
  eng::InputSystem& input = eng::InputSystem::Of(engine);
  window.AddEventListener(eng::Window::EventListener([&input](const SDL_Event& e) { input.HandleSdlEvent(e); }));
  // The phase runs once a frame, right after the renderer polled the window
  // (and after the UI handled its pointers, whose on-screen controls queue pad changes).
  input.SetDrivenByWindow(true);
  // Starts at a value no real frame count reaches, so the first poll runs the phase. It is shared
  // because the listener's captures are const inside the lambda and may be copied with it.
  auto last_frame = std::make_shared<std::uint64_t>(~0ull);
  window.AddPolledListener(eng::Action([&input, &engine, last_frame] {
    // A second poll within the same engine frame returns here, which keeps the input phase to one
    // run a frame.
    if (*last_frame == engine.GetClock().FrameCount()) return;
    *last_frame = engine.GetClock().FrameCount();
    input.RunPhase();
  }));
  eng::InputSystem::StartSdlGamepads();
}
