// The input phase with four devices (keyboard, mouse, touchscreen, one
// gamepad) and all five maps of the game's actions asset enabled. Goal:
// under 5 µs a frame.
//  - BM_InputPhaseIdle: nothing changes (most frames);
//  - BM_InputPhaseBusy: every frame a key goes down or up, the stick and the
//    mouse move, so actions start, perform and cancel with a callback each.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/input/actions.h"
#include "engine/input/input.h"

namespace {

struct InputBench {
  InputBench() : engine(Config()), input(eng::InputSystem::Of(engine)) {
    asset = eng::InputActionAsset::LoadResource(engine.GetResources(), "Input/UserController");
    pad = input.QueueAddGamepad("bench pad");
    for (const auto& m : asset->actionMaps()) {
      for (const auto& a : m->actions()) {
        eng::ActionCallback count([this](const eng::ActionContext&) { ++callbacks; });
        a->started.Add(count);
        a->performed.Add(count);
        a->canceled.Add(count);
      }
    }
    asset->Enable();
    input.Input();
  }
  static eng::EngineConfig Config() {
    eng::EngineConfig c;
    c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
    return c;
  }
  eng::Engine engine;
  eng::InputSystem& input;
  std::unique_ptr<eng::InputActionAsset> asset;
  int pad = -1;
  long callbacks = 0;
};

void BM_InputPhaseIdle(benchmark::State& state) {
  InputBench b;
  for (auto _ : state) b.input.Input();
  state.counters["devices"] = static_cast<double>(b.input.Devices().size());
}
BENCHMARK(BM_InputPhaseIdle);

void BM_InputPhaseBusy(benchmark::State& state) {
  InputBench b;
  int frame = 0;
  for (auto _ : state) {
    const float down = (frame & 1) ? 0.0f : 1.0f;
    b.input.QueueControl("<Keyboard>/w", down);
    b.input.QueueControl("<Keyboard>/j", down);
    b.input.QueueControl("<Gamepad>/leftStick", {0.5f + 0.4f * down, 0.3f}, b.pad);
    b.input.QueueControl("<Mouse>/delta", {3, -2});
    b.input.Input();
    ++frame;
  }
  state.counters["callbacks_per_frame"] = static_cast<double>(b.callbacks) / static_cast<double>(frame);
}
BENCHMARK(BM_InputPhaseBusy);

}  // namespace
