/*
 * Opens an SDL window with a GL context, pumps its events and paces frames. Window::Open first
 * gets a video driver that suits the kind of window, then tries context kinds until one works,
 * loads the GL functions through it and records what the driver offers. A failure on that path
 * comes back as nullptr with its reason passed through Fail. The offscreen choice, stored at
 * opening, later decides how sizes are read and whether Swap shows anything. FramePacer uses no
 * window at all, only the steady clock and a sleep.
 */
#include "engine/render/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/internal/gl.h"

namespace eng {
namespace {

// Our own reference on SDL's GL library, taken once the first context works:
// the library (and the driver it loads) then stays loaded for the process, so a
// second window opens fast and the driver's memory is not reported as leaked
// when its code is unloaded at exit.
bool g_holding_gl_library = false;

// Hands the reason to the caller, who reports it; logs it when nobody asked.
bool Fail(std::string* error, std::string text) {
  // The result is false either way, so a bool function can report and leave in one statement.
  if (error) {
    *error = std::move(text);
  } else {
    Log::Error("render: {}", text);
  }
  return false;
}

// Decides only whether an on-screen window is refused. For an offscreen window StartVideo asks for
// exactly "offscreen", so a running "dummy" driver is replaced.
bool IsHeadlessDriver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// Starts SDL video on the offscreen driver, or on whatever display there is.
bool StartVideo(bool offscreen, std::string* error) {
  if (!offscreen) {
    // Say plainly that there is no display, before SDL probes for one (and
    // libwayland complains on stderr) only to settle on its offscreen driver.
    const char* driver_env = std::getenv("SDL_VIDEODRIVER");
    if (driver_env && IsHeadlessDriver(driver_env)) {
      return Fail(error, fmt::format("no display to open a window on (SDL_VIDEODRIVER is \"{}\")", driver_env));
    }
#if defined(__linux__) && !defined(__ANDROID__)
    // An empty variable counts as unset, so DISPLAY="" is refused like a missing one.
    auto set = [](const char* name) {
      const char* v = std::getenv(name);
      return v && *v;
    };
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
      return Fail(error, "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    }
#endif
  }
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const char* current = SDL_GetCurrentVideoDriver();
    bool current_offscreen = current && std::string_view(current) == "offscreen";
    // A running "x11" driver is kept for an on-screen window and restarted for an offscreen one.
    if (current_offscreen == offscreen || (!offscreen && current && !IsHeadlessDriver(current))) return true;
    // Started for the other kind of window: start again.
    if (g_holding_gl_library) {
      // Released while the video subsystem still runs. Clearing the flag lets Open take a new
      // reference under the next driver.
      SDL_GL_UnloadLibrary();
      g_holding_gl_library = false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (offscreen) {
    // Over SDL_VIDEODRIVER too: offscreen means offscreen.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  } else {
    // Drops the override an earlier offscreen window may have left, which would otherwise force
    // this one offscreen too.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return Fail(error, fmt::format("cannot start SDL video{}: {}", offscreen ? " (offscreen driver)" : "",
                                   SDL_GetError()));
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL's own probing can still end on a headless driver after the checks above. Video is shut
  // down again, so a later call starts afresh.
  if (!offscreen && (!driver || IsHeadlessDriver(driver))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Fail(error, fmt::format("no display to open a window on (SDL found only its \"{}\" video driver)",
                                   driver ? driver : "none"));
  }
  return true;
}

struct ContextKind {
  bool gles;
  int major, minor;
};

std::string GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "?";
}

// Asks index by index because a core profile has no single extension string. It needs the GL
// functions loaded and a context current.
bool HasExtension(const char* name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const GLubyte* e = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (e && std::strcmp(reinterpret_cast<const char*>(e), name) == 0) return true;
  }
  return false;
}

}  // namespace

// The half-built Window owns whatever has been created so far, so any early return cleans up
// through its destructor. On success the context is left current on the calling thread.
std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string* error) {
  if (!StartVideo(options.offscreen, error)) return nullptr;

  std::unique_ptr<Window> w(new Window());
  w->offscreen_ = options.offscreen;
  w->video_driver_ = SDL_GetCurrentVideoDriver();
  // Each dimension falls back on its own: 0x600 opens as 1334x600.
  int width_px = options.width_px > 0 ? options.width_px : 1334;
  int height_px = options.height_px > 0 ? options.height_px : 750;

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;

  // ES 3.0 first: the shading language the stages are written in, as on phones.
  const ContextKind kinds[] = {{true, 3, 0}, {false, 3, 3}};
  // Multisampling is a wish, not a condition. With 4 samples and either context allowed, the
  // attempts are ES with 4, ES with none, core with 4, core with none.
  const int msaa_choices[] = {options.offscreen ? 0 : options.msaa_samples, 0};
  std::string last_error;
  for (const ContextKind& kind : kinds) {
    if ((kind.gles && options.gl == GlContext::DesktopCore) || (!kind.gles && options.gl == GlContext::Gles3)) continue;
    for (int m = 0; m < 2 && !w->context_; ++m) {
      int samples = msaa_choices[m];
      if (m == 1 && msaa_choices[0] == 0) break;  // already tried without
      // SDL keeps these attributes globally and reads them when it creates the window and context,
      // so they are reset and set before each attempt.
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, std::max(0, options.depth_bits));
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
      SDL_Window* sw = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_px,
                                        height_px, flags);
      if (!sw) {
        last_error = SDL_GetError();
        continue;
      }
      SDL_GLContext ctx = SDL_GL_CreateContext(sw);
      if (!ctx) {
        last_error = SDL_GetError();
        // The window was made for this attempt's attributes, so the next attempt needs a new one.
        SDL_DestroyWindow(sw);
        continue;
      }
      w->window_ = sw;
      w->context_ = ctx;
      w->gles_ = kind.gles;
    }
    if (w->context_) break;
  }
  if (!w->context_) {
    const char* wanted = options.gl == GlContext::Gles3         ? "OpenGL ES 3.0"
                         : options.gl == GlContext::DesktopCore ? "OpenGL 3.3 core"
                                                                : "OpenGL ES 3.0 or OpenGL 3.3 core";
    Fail(error, fmt::format("no {} context on the \"{}\" video driver: {}", wanted, w->video_driver_, last_error));
    return nullptr;
  }
  if (!g_holding_gl_library && SDL_GL_LoadLibrary(nullptr) == 0) g_holding_gl_library = true;

  SDL_GL_MakeCurrent(w->window_, w->context_);
  // The ES loader serves a desktop context too, as the functions share their names. A nonzero
  // version alone does not prove the ES 3 functions are there, so four of them are checked.
  int version = gladLoadGLES2(reinterpret_cast<GLADloadfunc>(SDL_GL_GetProcAddress));
  if (version == 0 || !glGenVertexArrays || !glDrawElementsInstanced || !glVertexAttribDivisor || !glGetStringi) {
    Fail(error, fmt::format("the GL functions cannot be loaded from the \"{}\" driver's GL library",
                            w->video_driver_));
    return nullptr;
  }
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Desktop GL takes ES 3.00 shaders from 4.3 on, or earlier with the extension: 4.1 without it
  // gives false, 3.3 with it gives true.
  w->es_shading_ = w->gles_ || major > 4 || (major == 4 && minor >= 3) || HasExtension("GL_ARB_ES3_compatibility");
  w->gl_description_ = GlString(GL_VERSION) + " / " + GlString(GL_RENDERER);

  if (options.vsync && !options.offscreen) {
    // Interval -1 is adaptive vsync, where a late frame is shown at once; plain vsync is tried
    // when the driver refuses it.
    w->vsync_on_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  SDL_DisplayMode mode;
  // SDL reports a rate of 0 when it does not know it; the member then keeps its initial value.
  if (!options.offscreen && SDL_GetWindowDisplayMode(w->window_, &mode) == 0 && mode.refresh_rate > 0) {
    w->refresh_rate_hz_ = static_cast<float>(mode.refresh_rate);
  }
  Log::Info("render: {} window {}x{} on \"{}\", {}{}", w->offscreen_ ? "offscreen" : "on-screen", width_px, height_px,
            w->video_driver_, w->gl_description_, w->vsync_on_ ? ", vsync" : "");
  return w;
}

// The flag goes false before the context is deleted, so its holders can tell that GL is gone. Both
// pointers may be null when Open gave up early.
Window::~Window() {
  *context_alive_ = false;
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::PollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // A filter that returns true hides the event from the listeners, but not from the quit
    // handling below.
    if (!event_filter_ || !event_filter_(e)) event_listeners_.Invoke(e);
    switch (e.type) {
      case SDL_QUIT:
        quit_requested_ = true;
        break;
      case SDL_WINDOWEVENT:
        // SDL sends SDL_QUIT for a close only when the last window closes, so the window's own
        // close event is handled as well.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_requested_ = true;
        break;
      case SDL_KEYDOWN:
        // Escape while a text field edits ends the editing (the UI), not the game.
        if (e.key.keysym.sym == SDLK_ESCAPE && !SDL_IsTextInputActive()) quit_requested_ = true;
        break;
      default:
        break;
    }
  }
  // Runs once per call after the queue is drained, even when there were no events.
  polled_listeners_.Invoke();
  return !quit_requested_;
}

bool Window::IsMinimized() const { return !offscreen_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }

void Window::WaitForEvent(float timeout_s) {
  // Zero, negative and sub-millisecond timeouts become 0, which does not wait; 0.25 becomes 250
  // ms.
  const int timeout_ms = timeout_s > 0 ? static_cast<int>(timeout_s * 1000.0f) : 0;
  // The null pointer leaves the event in the queue for PollEvents.
  SDL_WaitEventTimeout(nullptr, timeout_ms);
}

int Window::Width_px() const {
  int w = 0, h = 0;
  if (offscreen_) {
    SDL_GetWindowSize(window_, &w, &h);
  } else {
    // On a high-DPI display the drawable is larger than the window: 800 units at double scale are
    // 1600 pixels.
    SDL_GL_GetDrawableSize(window_, &w, &h);
  }
  return w;
}

int Window::Height_px() const {
  int w = 0, h = 0;
  if (offscreen_) {
    SDL_GetWindowSize(window_, &w, &h);
  } else {
    SDL_GL_GetDrawableSize(window_, &w, &h);
  }
  return h;
}

void Window::SetSize(int width_px, int height_px) {
  if (width_px > 0 && height_px > 0) SDL_SetWindowSize(window_, width_px, height_px);
}

void Window::Swap() {
  if (!offscreen_) SDL_GL_SwapWindow(window_);
}

// --- FramePacer --------------------------------------------------------------------

namespace {
// A steady clock keeps changes of the system time out of frame lengths.
double SteadyNow_s() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

FramePacer::FramePacer(float rate_hz, float max_frame_s)
    : period_s_(rate_hz > 0 ? 1.0f / rate_hz : 1.0f / 60.0f), max_frame_s_(max_frame_s > 0 ? max_frame_s : 0.1f) {}

float FramePacer::NextFrame_s() {
  double now_s = SteadyNow_s();
  // A negative begin time marks the first call, which has nothing to measure and answers one
  // period.
  if (last_begin_s_ < 0) {
    last_begin_s_ = now_s;
    return period_s_;
  }
  double due_s = last_begin_s_ + period_s_;
  if (now_s < due_s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(due_s - now_s));
    // Read again because a sleep can overrun.
    now_s = SteadyNow_s();
  }
  double length_s = now_s - last_begin_s_;
  // The next frame is due from this actual begin, so a late frame is not made up by shorter ones.
  last_begin_s_ = now_s;
  return static_cast<float>(length_s < max_frame_s_ ? length_s : max_frame_s_);
}

}  // namespace eng
