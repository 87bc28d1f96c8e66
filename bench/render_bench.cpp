// Cost of drawing a battle-sized scene: an arena (floor, walls, props) and
// 1 + 3 fighters of seven parts each, 39 MeshRenderers, a light, a following
// camera and a spray of 48 particles, on a 1334x750 offscreen window.
//
//   BM_BuildDrawList           the CPU work of a frame's drawing before GL:
//                              world transforms, batching, shadow box, particles
//   BM_DrawFrameCpu            Renderer::DrawFrame: the draw list, uploads and
//                              GL calls, timed up to its return
//   BM_EngineFrameWithDrawing  a whole Engine::RunFrame with the renderer
//                              attached (input and present phases included)
//   BM_BattleRingsWithDrawing  the 1 + N rings battle drawn, one pass, no multisampling
//   BM_BattleRingsDrawnAsPlayed  the same with the game's settings (4x, in 3 bands)
// Counters: the frame's draw calls, objects and particles; the label names
// the GL driver.
//
// The CPU side of a frame is what is measured: the program sets Mesa's
// GALLIUM_NOOP=1 (unless the environment sets it), so the GL calls do all
// their CPU work (state, validation, uploads) while the GPU's work is dropped.
// On Mesa's software GL that work would otherwise run inside the GL calls on
// this CPU. GALLIUM_NOOP=0 render_bench measures with llvmpipe doing it.
// Resident memory stays flat however many iterations run (about 110 MB).
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include "bench/battle_placement.h"
#include "bench/battle_scene.h"
#include "game/combat/Damage.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/internal/draw_list.h"
#include "engine/render/render_scene.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_system.h"

namespace {

// Before main, so before the driver is first loaded. The no-op driver runs
// without Mesa's driver thread: the two together crash in glBufferSubData
// (Mesa 22.3), and the thread's work is CPU work of the frame all the same.
[[maybe_unused]] const bool kGpuWorkDropped = [] {
  return ::setenv("GALLIUM_NOOP", "1", 0) == 0 && ::setenv("GALLIUM_THREAD", "0", 0) == 0;
}();

using eng::MeshShape;
using eng::Vec3;

eng::MeshRenderer* Part(eng::Engine& e, const char* name, eng::Object* parent, MeshShape shape, Vec3 local, Vec3 size,
                        Vec3 colour) {
  eng::Object* o = e.CreateObject(name, parent);
  o->SetLocalPosition(local);
  auto* r = o->AddComponent<eng::MeshRenderer>();
  r->shape = shape;
  r->size = size;
  r->colour = colour;
  return r;
}

// A fighter: a root with a torso, head, two arms, two legs and a weapon (7 parts).
eng::Object* Fighter(eng::Engine& e, Vec3 at, float yaw_deg, Vec3 team) {
  eng::Object* root = e.CreateObject("Fighter");
  root->SetPosition(at);
  root->SetRotation(eng::Quat::AngleAxis(yaw_deg, Vec3::Up()));
  eng::Object* body = Part(e, "Body", root, MeshShape::Capsule, {0, 1.1f, 0}, {0.45f, 0.9f, 0.45f}, team)->Owner();
  Part(e, "Head", body, MeshShape::Sphere, {0, 0.65f, 0}, {0.35f, 0.35f, 0.35f}, {0.95f, 0.8f, 0.65f});
  eng::Object* arm = Part(e, "ArmR", body, MeshShape::Capsule, {0.35f, 0.1f, 0}, {0.16f, 0.7f, 0.16f}, team)->Owner();
  Part(e, "ArmL", body, MeshShape::Capsule, {-0.35f, 0.1f, 0}, {0.16f, 0.7f, 0.16f}, team);
  Part(e, "LegR", root, MeshShape::Capsule, {0.13f, 0.4f, 0}, {0.18f, 0.8f, 0.18f}, {0.2f, 0.2f, 0.25f});
  Part(e, "LegL", root, MeshShape::Capsule, {-0.13f, 0.4f, 0}, {0.18f, 0.8f, 0.18f}, {0.2f, 0.2f, 0.25f});
  Part(e, "Club", arm, MeshShape::Box, {0, -0.45f, 0.3f}, {0.1f, 0.1f, 0.7f}, {0.55f, 0.35f, 0.15f});
  return root;
}

struct Battle {
  eng::Engine engine;
  eng::Object* player = nullptr;
  eng::ParticleSource spray;

  Battle() {
    eng::Engine& e = engine;
    eng::RegisterRenderTypes();
    Part(e, "Floor", nullptr, MeshShape::Box, {0, -0.1f, 0}, {16, 0.2f, 16}, {0.5f, 0.55f, 0.45f})->cast_shadow = false;
    for (int i = 0; i < 4; ++i) {
      float s = i % 2 ? 1.0f : -1.0f;
      Vec3 at = i < 2 ? Vec3{8 * s, 0.75f, 0} : Vec3{0, 0.75f, 8 * s};
      Vec3 size = i < 2 ? Vec3{0.4f, 1.5f, 16} : Vec3{16, 1.5f, 0.4f};
      Part(e, "Wall", nullptr, MeshShape::Box, at, size, {0.6f, 0.45f, 0.3f})->cast_shadow = false;
    }
    for (int i = 0; i < 6; ++i) {  // crates and barrels
      Vec3 at{-6.0f + 2.4f * i, 0.4f, (i % 2 ? 5.5f : -5.5f)};
      Part(e, "Prop", nullptr, i % 2 ? MeshShape::Box : MeshShape::Capsule, at, {0.8f, 0.8f, 0.8f}, {0.55f, 0.4f, 0.2f});
    }
    player = Fighter(e, {0, 0, -2}, 0, {0.2f, 0.4f, 0.9f});
    Fighter(e, {-2, 0, 2}, 150, {0.9f, 0.2f, 0.2f});
    Fighter(e, {0, 0, 3}, 180, {0.9f, 0.2f, 0.2f});
    Fighter(e, {2, 0, 2}, 210, {0.9f, 0.2f, 0.2f});
    eng::Object* sun = e.CreateObject("Sun");
    sun->SetRotation(eng::Quat::Euler(55, 35, 0));
    sun->AddComponent<eng::DirectionalLight>();
    auto* cam = e.CreateObject("Camera")->AddComponent<eng::Camera>();
    cam->target = player;
    spray = [](eng::ParticleList& out) {
      for (int i = 0; i < 48; ++i) out.Add({0.05f * i - 1.2f, 1.5f + 0.01f * i, 1.0f}, 0.08f, {0.7f, 0.0f, 0.05f});
    };
    eng::RenderScene::Of(e).AddParticleSource(spray);
    e.RunFrame(1.0f / 60.0f);
  }
  // Something moves every frame, as in a fight.
  void Move(int frame) { player->SetPosition({0.01f * static_cast<float>(frame % 200), 0, -2}); }
};

void BM_BuildDrawList(benchmark::State& state) {
  Battle b;
  eng::detail::DrawList list;
  int frame = 0;
  for (auto _ : state) {
    b.Move(++frame);
    eng::detail::BuildDrawList(eng::RenderScene::Of(b.engine), 16.0f / 9.0f, list);
    benchmark::DoNotOptimize(list.object_count);
  }
  state.counters["objects"] = list.object_count;
}
BENCHMARK(BM_BuildDrawList);

std::unique_ptr<eng::Window> OffscreenWindow(benchmark::State& state) {
  eng::WindowOptions options;  // the default 1334x750
  options.offscreen = true;
  std::string why;
  auto w = eng::Window::Open(options, &why);
  if (!w) {
    state.SkipWithError(("no offscreen GL: " + why).c_str());
  } else {
    state.SetLabel(w->GlDescription());
  }
  return w;
}

// The frame as the game draws it (app/main.cpp): 4 samples a pixel, in 3 bands.
eng::RendererOptions AsPlayed() {
  eng::RendererOptions options;
  options.msaa_samples = 4;
  options.msaa_bands = 3;
  return options;
}

void Report(benchmark::State& state, const eng::FrameStats& stats) {
  state.counters["draw_calls"] = stats.draw_calls;
  state.counters["objects"] = stats.objects;
  state.counters["particles"] = stats.particles;
  state.counters["ui_draw_calls"] = stats.ui_draw_calls;
}

// Each iteration: `prepare` (untimed), then `step` timed without the GPU's
// wait (Finish is outside the timed part); then the last frame's figures.
template <class Prepare, class Step>
void TimeFrames(benchmark::State& state, eng::Renderer& r, Prepare&& prepare, Step&& step) {
  for (auto _ : state) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    step();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    r.Finish();
  }
  Report(state, r.LastFrameStats());
}

void BM_DrawFrameCpu(benchmark::State& state) {
  auto window = OffscreenWindow(state);
  if (!window) return;
  {
    Battle b;
    eng::Renderer* r = eng::Renderer::Attach(b.engine, *window);
    if (!r) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    int frame = 0;
    TimeFrames(state, *r, [&] { b.Move(++frame); }, [&] { r->DrawFrame(); });
  }
}
BENCHMARK(BM_DrawFrameCpu)->UseManualTime();

void BM_EngineFrameWithDrawing(benchmark::State& state) {
  auto window = OffscreenWindow(state);
  if (!window) return;
  {
    Battle b;
    eng::Renderer* r = eng::Renderer::Attach(b.engine, *window);
    if (!r) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    int frame = 0;
    TimeFrames(state, *r, [&] { b.Move(++frame); }, [&] { b.engine.RunFrame(1.0f / 60.0f); });
  }
}
BENCHMARK(BM_EngineFrameWithDrawing)->UseManualTime();

// The shipped battle scene with drawing, 1 + 3 fighters in combat (warmed up
// for six seconds of game time): the whole RunFrame, GL calls included, with
// the scene's UI (the on-screen controls, the heads-up display) and 4x
// multisampling as the game has them.
void BM_BattleSceneFrameWithDrawing(benchmark::State& state) {
  auto window = OffscreenWindow(state);
  if (!window) return;
  {
    eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);  // the labels drawn as the game draws them
    std::unique_ptr<eng::Engine> battle = LoadBattleScene();
    eng::Engine& engine = *battle;
    for (PuppetHealth* h : engine.FindComponents<PuppetHealth>()) h->maxHealth = 1 << 30;  // nobody dies
    eng::Renderer* r = eng::Renderer::Attach(engine, *window, AsPlayed());
    if (!r) {
      state.SkipWithError("the renderer did not start");
      return;
    }
    for (int i = 0; i < 360; ++i) {
      engine.RunFrame(1.0f / 60.0f);
      r->Finish();
    }
    TimeFrames(state, *r, [] {}, [&] { engine.RunFrame(1.0f / 60.0f); });
  }
}
BENCHMARK(BM_BattleSceneFrameWithDrawing)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The rings battle (bench/battle_placement.h) of 1 + N fighters with drawing,
// a fresh battle each iteration: the time is that of frames 61..660 (counter
// "frame": per frame, GL calls included, the GPU's wait not); under callgrind
// only frames 121..420 are counted: instructions per frame are Ir per
// iteration / 300.
void RunBattleRingsDrawn(benchmark::State& state, const eng::RendererOptions& options) {
  auto window = OffscreenWindow(state);
  if (!window) return;
  constexpr int kTimedFirst = 61, kTimedLast = 660, kCountedFirst = 121, kCountedLast = 420;
  const int opponents = static_cast<int>(state.range(0));
  for (auto _ : state) {
    CALLGRIND_TOGGLE_COLLECT;  // off: loading and placing are not the frames'
    std::unique_ptr<eng::Engine> battle = LoadBattleScene();
    eng::Engine& engine = *battle;
    PlaceFighters(engine, opponents, Placement::Rings);
    eng::Renderer* r = eng::Renderer::Attach(engine, *window, options);
    if (!r) {
      CALLGRIND_TOGGLE_COLLECT;
      state.SkipWithError("the renderer did not start");
      break;
    }
    double time_s = 0;
    for (int frame = 1; frame <= kTimedLast; ++frame) {
      const bool counted = frame >= kCountedFirst && frame <= kCountedLast;
      if (counted) CALLGRIND_TOGGLE_COLLECT;  // on
      const auto start = std::chrono::steady_clock::now();
      engine.RunFrame(1.0f / 60.0f);
      const auto end = std::chrono::steady_clock::now();
      if (counted) CALLGRIND_TOGGLE_COLLECT;  // off
      if (frame >= kTimedFirst) time_s += std::chrono::duration<double>(end - start).count();
      r->Finish();
    }
    Report(state, r->LastFrameStats());
    battle.reset();
    CALLGRIND_TOGGLE_COLLECT;  // on again for the loop's end
    state.SetIterationTime(time_s);
  }
  state.counters["fighters"] = 1 + opponents;
  state.counters["frame"] = benchmark::Counter(static_cast<double>((kTimedLast - kTimedFirst + 1) * state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_BattleRingsWithDrawing(benchmark::State& state) { RunBattleRingsDrawn(state, {}); }
// The same with the game's own frame settings (app/main.cpp): 4 samples a
// pixel, drawn in 3 bands (the 3D passes once a band, the UI batches that reach it).
void BM_BattleRingsDrawnAsPlayed(benchmark::State& state) { RunBattleRingsDrawn(state, AsPlayed()); }
BENCHMARK(BM_BattleRingsWithDrawing)->Arg(20)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleRingsDrawnAsPlayed)->Arg(20)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
