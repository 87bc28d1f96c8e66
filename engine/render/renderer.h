#pragma once
// The GL renderer: draws the engine's RenderScene (render_scene.h) into a
// Window (window.h), as an engine system.
//
//   eng::Renderer* r = eng::Renderer::Attach(engine, *window);
//   if (!r) { /* logged; the game goes on headless */ }
//   engine.RunFrame(dt_s);                 // input: polls the window; present: draws and shows
//   r->SaveScreenshot("shot.png");         // draws the current state again and writes it
//   r->LastFrameStats().draw_calls;        // a handful, whatever the object count
//
// Each frame: a shadow-map pass of the shadow casters from the light, then the
// opaque meshes lit by the directional light and ambient with the shadow map,
// then blended meshes (far to near within a shape) and particles, then the
// engine's UI canvases (engine/ui) on top. Meshes are shaded softly (light
// wrapped past the terminator, sky and ground ambient, a sheen, a rim light
// on the outline), shadows filtered over a few texels, and painted by their
// MeshSurface: a face, or one of the textures the build generates. The window's mouse and touches
// reach the UI as pointers from Attach on. Every pass
// draws each mesh shape with one instanced call, so a frame costs at most
// 3 + (3 + 3 + 1 and the UI's batches) a band (RendererOptions::msaa_bands)
// draw calls, however many objects there are.
//
// Particles: whatever the RenderScene's particle sources add, and the live
// particles of every enabled ParticleEffect (engine/animation), at their
// effect's size and colour.
//
// Drawn at the window's size each frame, so resizing just works. Offscreen
// windows are drawn into a framebuffer object of the window's size (EGL's
// offscreen surface cannot be resized), which screenshots read. A window
// without a depth buffer is drawn through a framebuffer of the renderer's.
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/image.h"
#include "engine/render/window.h"

namespace eng {

struct RendererOptions {
  int shadow_map_size_px = 1024;  // square; 0: no shadows
  // Replaces built-in shader stages by name: "mesh.vert", "mesh.frag",
  // "shadow.vert", "shadow.frag", "particle.vert", "particle.frag". The text
  // is GLSL ES 3.00 without the version line (the renderer puts it first).
  // For shader work and for tests of the failure path.
  std::map<std::string, std::string> shader_overrides;
  // On a desktop context, compile the stages as GLSL 3.30 core even where the
  // driver takes GLSL ES 3.00, as on a GL 3.3 driver without ES 3 shading.
  bool desktop_glsl = false;
  // Multisampling of the frame: samples a pixel, 0 or 1 for none; clamped to
  // what the driver has, and none when it refuses. The frame is drawn into a
  // multisampled framebuffer of the renderer's (16-bit depth) and resolved
  // into the window's, which then needs neither samples nor a depth buffer
  // of its own (WindowOptions::depth_bits = 0 saves their memory).
  int msaa_samples = 0;
  // With multisampling: the 3D passes drawn in this many horizontal bands of
  // the frame, one after another, through a multisampled framebuffer one band
  // high. The picture is the same (each band is rasterised as its rows of the
  // whole frame); the memory is a band's (4x at 1334x750: 24 MB for the whole
  // frame, 8 MB and 1.3 MB to resolve through in three bands), the cost the
  // draw calls of the 3D passes and the UI once a band. 1: the whole frame at once.
  int msaa_bands = 1;
};

// What the last frame drawn cost.
struct FrameStats {
  int draw_calls = 0;     // glDraw* calls, shadow pass included
  int objects = 0;        // MeshRenderers drawn
  int shadow_casters = 0;
  int particles = 0;
  int ui_draw_calls = 0;  // the UI's batches (drawn once a band: draw_calls counts them all)
  int width_px = 0;       // size drawn at
  int height_px = 0;
};

class Renderer : public System {
 public:
  // Makes the renderer on `window`'s context (current on this thread) and adds
  // it to `engine`. nullptr when it cannot start, after one error log: a shader
  // stage that does not compile (the log holds the stage's name and the
  // compiler's log), a program that does not link, or GL refusing a buffer or
  // texture. The engine is left as it was, so the caller can go on headless.
  // A second Attach to the same engine logs an error and returns the first one.
  static Renderer* Attach(Engine& engine, Window& window, RendererOptions options = {});
  // The engine's renderer; nullptr when none is attached.
  static Renderer* Find(Engine& engine);

  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Frame phase 1: the window's events (close and Escape set its QuitRequested).
  void Input() override;
  // Frame phase 9: DrawFrame, then shows it (Window::Swap).
  void Present() override;

  // Draws the scene as it is now into the window's back buffer (or the
  // offscreen framebuffer), without showing it. Nothing at a zero size
  // (a minimised window).
  void DrawFrame();
  // Draws the scene as it is now and reads the picture back.
  Image CaptureFrame();
  // CaptureFrame, written to `path` as a PNG. False, with an error log, when the
  // file cannot be written.
  bool SaveScreenshot(const std::string& path);

  // Waits until the GPU has finished everything drawn so far (benchmarks keep
  // that wait out of what they time).
  void Finish();

  // Listeners that draw over each finished frame just before Present shows it
  // (the developer overlay); never part of DrawFrame, CaptureFrame or
  // screenshots. Added and removed as Window's listeners are (window.h).
  void AddPresentListener(Action listener) { present_listeners_.Add(std::move(listener)); }
  void RemovePresentListener(const Action& listener) { present_listeners_.Remove(listener); }

  const FrameStats& LastFrameStats() const { return stats_; }
  Window& GetWindow() const { return window_; }
  Engine& GetEngine() const { return engine_; }

 private:
  struct Gl;  // GL objects and per-frame scratch (renderer.cpp)
  Renderer(Engine& engine, Window& window, std::unique_ptr<Gl> gl);
  // False (and one error log) once the window is gone: then nothing touches it.
  bool WindowAlive() const;

  Engine& engine_;
  Window& window_;
  std::unique_ptr<Gl> gl_;
  FrameStats stats_;
  Event<> present_listeners_;
};

}  // namespace eng
