/*
 * Draws Dear ImGui panels over the finished frame and fills them from the captured log. Each
 * present runs OnPresent, which drains the capture into bounded lists and watches through ReadLog,
 * then, if the overlay is shown, builds one ImGui frame with DrawPanels. Window events arrive in
 * OnEvent, whose result says whether the overlay used them; F12 there goes to SetVisible, which
 * starts ImGui on the first show. Gui records how far that start-up got, so events, drawing and
 * the destructor touch only what exists.
 */
#include "engine/render/dev_overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <fstream>
#include <map>
#include <string_view>

#include "engine/platform/desktop_host.h"
#include "engine/platform/host.h"

namespace eng {

namespace {

constexpr float kFontSize_px = 18.0f;
constexpr std::string_view kHostRequest = "host: request ";
constexpr std::string_view kHostReply = "host: reply ";

// Tests by opening the file, so a missing one is turned down before ImGui's font loader sees it.
bool Readable(const std::string& path) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

// Info shares the final return with any value outside the enum, so a colour always comes back.
ImVec4 LevelColour(LogLevel level) {
  switch (level) {
    case LogLevel::Warning: return {1.0f, 0.8f, 0.3f, 1.0f};
    case LogLevel::Error: return {1.0f, 0.4f, 0.4f, 1.0f};
    case LogLevel::Info: break;
  }
  return {0.85f, 0.85f, 0.85f, 1.0f};
}

}  // namespace

// The context can exist with one or both back-ends down, after a failed start, so each has its own
// flag for the destructor.
struct DevOverlay::Gui {
  ImGuiContext* context = nullptr;
  bool sdl_backend = false;
  bool gl_backend = false;
  bool failed = false;                  // start-up failed once: not tried again
  std::map<int, int> reply_codes;       // per awaiting id: the code the panel will send
  bool follow_tail = true;
};

// The constructor is private, out of reach of std::make_unique, hence the plain new.
std::unique_ptr<DevOverlay> DevOverlay::Attach(Renderer& renderer, std::string font_file) {
  return std::unique_ptr<DevOverlay>(new DevOverlay(renderer, std::move(font_file)));
}

DevOverlay::DevOverlay(Renderer& renderer, std::string font_file)
    : renderer_(renderer), font_file_(std::move(font_file)), gui_(std::make_unique<Gui>()) {
  present_listener_ = Action::Bind(this, &DevOverlay::OnPresent);
  // The lambda holds a bare `this`, so the filter must be cleared before the overlay dies; the
  // destructor does that.
  renderer_.GetWindow().SetEventFilter([this](const SDL_Event& event) { return OnEvent(event); });
  renderer_.AddPresentListener(present_listener_);
}

// Unhooks from the renderer and window first, then takes ImGui down in reverse order of start-up.
// An overlay that was never shown has no context and stops early.
DevOverlay::~DevOverlay() {
  renderer_.RemovePresentListener(present_listener_);
  renderer_.GetWindow().SetEventFilter({});
  if (!gui_->context) return;
  ImGui::SetCurrentContext(gui_->context);
  // GL objects are freed only while their context is there.
  if (gui_->gl_backend && *renderer_.GetWindow().ContextAlive()) ImGui_ImplOpenGL3_Shutdown();
  if (gui_->sdl_backend) ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(gui_->context);
}

// Lines already read are not searched again. An empty `part` is found in every line, so it would
// show the newest one.
void DevOverlay::WatchLog(std::string label, std::string part) {
  watches_.push_back(Watch{std::move(label), std::move(part), {}, 0});
}

// Hiding only clears the flag: the context, fonts and panel positions stay for the next show.
bool DevOverlay::SetVisible(bool visible) {
  if (!visible) {
    visible_ = false;
    return true;
  }
  if (gui_->failed) return false;
  if (!gui_->context) {
    Window& window = renderer_.GetWindow();
    gui_->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui_->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing written next to the game
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    bool font = false;
    if (Readable(font_file_)) {
      font = io.Fonts->AddFontFromFileTTF(font_file_.c_str(), kFontSize_px, nullptr,
                                          io.Fonts->GetGlyphRangesChineseSimplifiedCommon()) != nullptr;
    }
    // Covers both an unreadable file and one that ImGui could not load.
    if (!font) io.Fonts->AddFontDefault();
    // Takes the GL context current on this thread, so the first show must come while the window's
    // context is current.
    gui_->sdl_backend = ImGui_ImplSDL2_InitForOpenGL(window.Handle(), SDL_GL_GetCurrentContext());
    // The same shading language as the renderer's: GLSL ES 3.00, or 3.30 core.
    gui_->gl_backend = gui_->sdl_backend && ImGui_ImplOpenGL3_Init(window.EsShading() ? "#version 300 es" : "#version 330 core");
    // The GL back-end is tried only after SDL's succeeded, so this one flag covers either failure.
    // What did start is left for the destructor.
    if (!gui_->gl_backend) {
      Log::Error("developer overlay: Dear ImGui could not start on this window; F12 does nothing");
      gui_->failed = true;
      return false;
    }
    Log::Info("developer overlay: on (F12 hides it){}", font ? "" : "; no font with Chinese, Latin only");
  }
  visible_ = true;
  return true;
}

bool DevOverlay::OnEvent(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F12) {
    // A held key sends repeats; without this test the overlay would flicker on and off. Repeats
    // are still swallowed below.
    if (!event.key.repeat) SetVisible(!visible_);
    return true;
  }
  if (!visible_ || !gui_->sdl_backend) return false;
  ImGui::SetCurrentContext(gui_->context);
  ImGui_ImplSDL2_ProcessEvent(&event);
  // What ImGui wants is known from its last frame: a press on a panel, typing
  // in one of its fields. The release of a press the game took goes to the
  // game (ImGui does not want a mouse it does not own).
  const ImGuiIO& io = ImGui::GetIO();
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      return io.WantCaptureMouse;
    case SDL_KEYDOWN:
      // Escape still ends the game (the window sees every event); releases
      // always reach the game, so no key it saw pressed stays held.
      return io.WantCaptureKeyboard && event.key.keysym.sym != SDLK_ESCAPE;
    case SDL_TEXTINPUT:
      return io.WantTextInput;
    default:
      return false;
  }
}

// One line can land in several places: the host list, every watch it matches, and the tail. Both
// lists drop their oldest line when over the limit, so the 301st tail line pushes out the first.
void DevOverlay::ReadLog() {
  for (const LogLine& line : capture_.Lines()) {
    std::string_view text = line.text;
    if (text.starts_with(kHostRequest) || text.starts_with(kHostReply)) {
      host_lines_.push_back(line);
      if (host_lines_.size() > kHostLines) host_lines_.pop_front();
    }
    for (Watch& watch : watches_) {
      if (text.find(watch.part) != std::string_view::npos) {
        watch.last = line.text;
        watch.frame = line.frame;
      }
    }
    tail_.push_back(line);
    if (tail_.size() > kTailLines) tail_.pop_front();
  }
  // Comes after the loop because the lines are read from the capture; without it the next present
  // would add them again.
  capture_.Clear();
}

void DevOverlay::OnPresent() {
  ReadLog();  // every frame, shown or not, so the capture never grows
  // gl_backend is set only when both back-ends started, so it is enough to test here.
  if (!visible_ || !gui_->gl_backend) return;
  ImGui::SetCurrentContext(gui_->context);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  DrawPanels();
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// ImGui needs End and EndChild even when Begin or BeginChild returns false, so they stand outside
// the ifs. With no ini file, the FirstUseEver places apply afresh in each run, then the user's
// moves hold.
void DevOverlay::DrawPanels() {
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(620, 330), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Host")) {
    auto* desktop = dynamic_cast<DesktopHost*>(CurrentHost());
    if (!desktop) {
      ImGui::TextDisabled("%s", CurrentHost() ? "not the desktop host: no replies from here" : "no host installed");
    } else {
      bool auto_reply = desktop->Config().auto_reply;
      if (ImGui::Checkbox("answer automatically", &auto_reply)) desktop->SetAutoReply(auto_reply);
      ImGui::SameLine();
      ImGui::Text("requests so far: %zu", desktop->Requests().size());
      // The ids sit in a local vector, so a Reply inside the loop cannot disturb the iteration.
      std::vector<int> awaiting = desktop->AwaitingReply();
      if (awaiting.empty()) ImGui::TextDisabled("no request awaits its reply");
      int row = 0;
      for (int msg_id : awaiting) {
        // Every row uses the labels "code" and "reply"; the pushed row number keeps their ImGui
        // ids apart.
        ImGui::PushID(row++);
        // Inserts 1 only for a new id. If the user changes id 7's code to 3, the next frame finds
        // 3 and keeps it.
        auto code = gui_->reply_codes.try_emplace(msg_id, 1).first;
        ImGui::Text("awaiting %d", msg_id);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(120);
        ImGui::InputInt("code", &code->second);
        ImGui::SameLine();
        if (ImGui::Button("reply")) desktop->Reply(msg_id, code->second);
        ImGui::PopID();
      }
    }
    ImGui::Separator();
    if (ImGui::BeginChild("host_lines")) {
      for (const LogLine& line : host_lines_) {
        ImGui::TextUnformatted(("[" + std::to_string(line.frame) + "] " + line.text).c_str());
      }
      // Follows new lines only if the view is already at the bottom, so scrolling up holds the
      // place.
      if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
  }
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(10, 350), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(620, 110), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Watched")) {
    if (watches_.empty()) ImGui::TextDisabled("nothing watched");
    for (const Watch& watch : watches_) {
      if (watch.last.empty()) {
        ImGui::Text("%s: -", watch.label.c_str());
      } else {
        ImGui::TextWrapped("%s: [frame %llu] %s", watch.label.c_str(), static_cast<unsigned long long>(watch.frame),
                           watch.last.c_str());
      }
    }
  }
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(640, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(680, 450), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Log")) {
    ImGui::Checkbox("follow", &gui_->follow_tail);
    ImGui::Separator();
    if (ImGui::BeginChild("tail", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar)) {
      for (const LogLine& line : tail_) {
        ImGui::PushStyleColor(ImGuiCol_Text, LevelColour(line.level));
        ImGui::TextUnformatted(("[" + std::to_string(line.frame) + "] " + line.text).c_str());
        ImGui::PopStyleColor();
      }
      // Unlike the host list, this jumps to the end every frame while "follow" is ticked, so it
      // must be unticked to read back.
      if (gui_->follow_tail) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
  }
  ImGui::End();
}

}  // namespace eng
