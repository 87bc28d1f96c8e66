#pragma once
// The developer overlay over the game's window, shown and hidden with F12:
//   - the host's requests and replies of the run (its "host: request" and
//     "host: reply" log lines), and, with the desktop host, each request still
//     awaiting its reply, answered with a chosen result code (DesktopHost::Reply);
//   - watched log lines: the last line containing a given text, under a label
//     the caller names (the app watches why the advert gate last refused);
//   - the log's tail.
//
//   auto overlay = eng::DevOverlay::Attach(*renderer, font_path);  // after Renderer::Attach
//   overlay->WatchLog("advert gate last refused", "屏蔽原因");
//   ... frames ...
//   overlay.reset();                                     // before the engine goes
//
// Dear ImGui on its SDL2 and OpenGL 3 back-ends, drawn over the finished frame
// just before it is shown (Renderer::AddPresentListener): never in screenshots.
// ImGui starts on the first F12, so a run that never opens the overlay pays
// for nothing but keeping the log tail. While the overlay shows, the window's
// events go to ImGui first, and those it uses (a click on a panel, typing in
// its fields) reach nothing else (Window::SetEventFilter). Text is drawn with `font_file` (the UI's face,
// for the Chinese of the log), or ImGui's own Latin face when it is empty or
// unreadable. Only the window build links it
// (eng_dev_overlay). Main thread only; one overlay at a time.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/renderer.h"

namespace eng {

class DevOverlay {
 public:
  static constexpr std::size_t kTailLines = 300;  // log lines kept for the tail
  static constexpr std::size_t kHostLines = 200;  // host requests and replies kept

  // Attaches to `renderer` (and its window). Hidden until F12.
  static std::unique_ptr<DevOverlay> Attach(Renderer& renderer, std::string font_file = {});
  // Detaches; must run while the renderer and its window are alive.
  ~DevOverlay();
  DevOverlay(const DevOverlay&) = delete;
  DevOverlay& operator=(const DevOverlay&) = delete;

  // Shows under `label` the last log line (from now on) that contains `part`.
  void WatchLog(std::string label, std::string part);

  bool Visible() const { return visible_; }
  // As F12. Showing starts ImGui the first time; false (and one error log,
  // the overlay stays hidden) when it cannot.
  bool SetVisible(bool visible);

  // What the overlay has read from the log so far (the panels show these).
  struct Watch {
    std::string label;
    std::string part;
    std::string last;        // empty until a line matches
    std::uint64_t frame = 0;  // of `last`
  };
  const std::deque<LogLine>& Tail() const { return tail_; }
  const std::deque<LogLine>& HostLines() const { return host_lines_; }
  const std::vector<Watch>& Watches() const { return watches_; }

 private:
  struct Gui;  // the ImGui context and the panels' state (dev_overlay.cpp)
  DevOverlay(Renderer& renderer, std::string font_file);
  // The window's event filter: true for an event the overlay used.
  bool OnEvent(const SDL_Event& event);
  void OnPresent();
  void ReadLog();
  void DrawPanels();

  Renderer& renderer_;
  std::string font_file_;
  Action present_listener_;
  LogCapture capture_;  // emptied into the lists below each frame
  std::deque<LogLine> tail_;
  std::deque<LogLine> host_lines_;
  std::vector<Watch> watches_;
  bool visible_ = false;
  std::unique_ptr<Gui> gui_;
};

}  // namespace eng
