#pragma once
// The game's window and its GL context, on SDL2.
//
//   std::string why;
//   auto window = eng::Window::Open({}, &why);        // 1334x750, resizable, vsync
//   if (!window) { std::fprintf(stderr, "brawler: %s; run headless with --headless\n", why.c_str()); return 1; }
//   eng::Renderer::Attach(engine, *window);          // renderer.h: polls, draws, shows
//   eng::FramePacer pacer(window->RefreshRate_hz());
//   while (!window->QuitRequested()) engine.RunFrame(pacer.NextFrame_s());
//
// Offscreen (servers, CI, screenshots): WindowOptions::offscreen uses SDL's
// "offscreen" video driver, an EGL context on Mesa's software GL (llvmpipe)
// with no display at all; the renderer then draws into a framebuffer of the
// window's size, which SetSize changes like a real window's.
//
// The context is OpenGL ES 3.0 where the driver gives one, else desktop
// OpenGL 3.3 core; GL entry points are loaded through SDL_GL_GetProcAddress.
// One window at a time; main thread only. The window outlives the engine that
// draws into it (declare it first). SDL's video subsystem and the GL library,
// once loaded, stay loaded until the process ends.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/handler.h"

struct SDL_Window;
union SDL_Event;

namespace eng {

// Which GL context to ask for.
enum class GlContext {
  Auto,         // OpenGL ES 3.0, else desktop OpenGL 3.3 core
  Gles3,        // OpenGL ES 3.0 only (what phones have)
  DesktopCore,  // desktop OpenGL 3.3 core only
};

struct WindowOptions {
  std::string title = "Brawler";
  int width_px = 1334;  // phone-like landscape (16:9)
  int height_px = 750;
  bool resizable = true;
  bool vsync = true;       // where the driver has it (adaptive first, then plain)
  bool offscreen = false;  // no display needed: SDL's offscreen driver on EGL
  int msaa_samples = 0;    // multisampling of an on-screen window; falls back to none
  // Depth buffer bits of the window's framebuffer; 0 for none, when the
  // renderer draws through its own (RendererOptions::msaa_samples).
  int depth_bits = 24;
  GlContext gl = GlContext::Auto;
};

class Window {
 public:
  // Opens the window and makes its GL context current. nullptr when it cannot,
  // with one line saying why in `error` for the caller to report (logged as an
  // error instead when `error` is null):
  //  - not offscreen and there is no display ("no display to open a window
  //    on (...)"): no DISPLAY or WAYLAND_DISPLAY, SDL_VIDEODRIVER naming the
  //    offscreen or dummy driver, or SDL finding nothing better;
  //  - no usable GL (neither ES 3.0 nor 3.3 core, or not the one `gl` asks
  //    for), or the GL functions cannot be loaded.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error = nullptr);

  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles every pending event (resizes, close, Escape), passing each to the
  // event listeners first. Returns !QuitRequested(). The renderer calls it in
  // the frame's input phase, on the main thread.
  bool PollEvents();
  // True while the window is minimised (the game is in the background: the
  // frame loop runs no frames then, so game time stands still).
  bool IsMinimized() const;
  // Blocks until an event is pending or `timeout_s` has passed, without taking
  // the event (PollEvents does); for a loop that waits instead of drawing.
  void WaitForEvent(float timeout_s);
  // True once the window was closed, Escape pressed (outside text editing), or RequestQuit called.
  bool QuitRequested() const { return quit_requested_; }
  void RequestQuit() { quit_requested_ = true; }
  // Every event PollEvents takes goes to each listener, in order of addition
  // (the UI reads the mouse and touches here, the input module keys, pads and
  // touches). A listener added or removed while events are handed out counts
  // from the next event on. OnEventsPolled listeners run once after each
  // PollEvents, when the frame's events are all in.
  using EventListener = Handler<const SDL_Event&>;
  void AddEventListener(EventListener listener) { event_listeners_.Add(std::move(listener)); }
  void RemoveEventListener(const EventListener& listener) { event_listeners_.Remove(listener); }
  void AddPolledListener(Action listener) { polled_listeners_.Add(std::move(listener)); }
  void RemovePolledListener(const Action& listener) { polled_listeners_.Remove(listener); }
  // Sees every event before the listeners; an event it returns true for
  // reaches no listener (the developer overlay takes the clicks and keys on
  // its panels). The window's own handling (close, Escape) still sees it.
  // One filter at a time; an empty one removes it.
  using EventFilter = std::function<bool(const SDL_Event&)>;
  void SetEventFilter(EventFilter filter) { event_filter_ = std::move(filter); }

  // The size drawn at, in pixels: the drawable size (larger than the window's
  // size on high-density screens), or the window's size when offscreen.
  int Width_px() const;
  int Height_px() const;
  // Resizes the window (tests do it offscreen, where nobody can drag the edge).
  void SetSize(int width_px, int height_px);

  // Shows what was drawn (blocks until the display's refresh with vsync on).
  void Swap();

  bool IsOffscreen() const { return offscreen_; }
  bool IsGles() const { return gles_; }
  bool VsyncOn() const { return vsync_on_; }
  // The display's refresh rate; 60 when unknown or offscreen.
  float RefreshRate_hz() const { return refresh_rate_hz_; }
  // "OpenGL ES 3.2 Mesa 22.3.6 / llvmpipe (LLVM 15.0.6, 256 bits)": version and renderer strings.
  const std::string& GlDescription() const { return gl_description_; }
  // The SDL video driver in use ("x11", "wayland", "offscreen", ...).
  const std::string& VideoDriver() const { return video_driver_; }
  SDL_Window* Handle() const { return window_; }

  // Whether shader stages may say "#version 300 es" (an ES context, or desktop
  // GL with ES 3 shading); the renderer's business.
  bool EsShading() const { return es_shading_; }
  // Whether the context is still there; the renderer checks it before freeing GL objects.
  std::shared_ptr<const bool> ContextAlive() const { return context_alive_; }

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool offscreen_ = false;
  bool gles_ = false;
  bool es_shading_ = false;
  bool vsync_on_ = false;
  bool quit_requested_ = false;
  float refresh_rate_hz_ = 60.0f;
  std::string gl_description_;
  std::string video_driver_;
  Event<const SDL_Event&> event_listeners_;
  Event<> polled_listeners_;
  EventFilter event_filter_;
  std::shared_ptr<bool> context_alive_ = std::make_shared<bool>(true);
};

// Paces the frame loop without busy waiting.
//
// NextFrame_s sleeps until one period (1 / rate_hz) has passed since the
// previous frame began, then begins the next frame and returns its length to
// run (Engine::RunFrame): the real time since the previous frame began,
// capped at max_frame_s so a stall (a dragged window, a breakpoint) is not
// replayed as one long step. With vsync on, Window::Swap already waits for the
// display and the sleep is about nothing. A loop that falls behind is not
// made to catch up. The first call returns one period at once.
class FramePacer {
 public:
  explicit FramePacer(float rate_hz = 60.0f, float max_frame_s = 0.1f);
  float NextFrame_s();
  float Period_s() const { return period_s_; }

 private:
  float period_s_;
  float max_frame_s_;
  double last_begin_s_ = -1;  // steady clock, seconds; < 0 before the first frame
};

}  // namespace eng
