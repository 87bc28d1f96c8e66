// Battle frames (frame work, physics steps, animation; no drawing) with the
// player and N opponents (bench/battle_placement.h for the layouts).
//
//   BM_BattleFrame/N     the dense layout, warmed up for 180 frames until
//                        everyone is in combat; an iteration is six frames
//                        (five 0.02 s physics steps in six 1/60 s frames):
//                        instructions per frame are Ir per iteration / 6
//   BM_BattleRings/N     the rings layout, a fresh battle each iteration,
//   BM_BattleDenseRun/N  or the dense one, run for 660 frames: the time is
//                        that of frames 61..660 (counter "frame": per frame);
//                        under callgrind only frames 121..420 are counted:
//                        instructions per frame are Ir per iteration / 300.
//                        Counter "walking": the share of living opponents
//                        walking over frames 61..660.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <chrono>

#include "bench/battle_placement.h"
#include "bench/battle_scene.h"
#include "engine/core/engine.h"

namespace {

constexpr float kFrame_s = 1.0f / 60.0f;

void BM_BattleFrame(benchmark::State& state) {
  const int opponents = static_cast<int>(state.range(0));
  std::unique_ptr<eng::Engine> battle = LoadBattleScene();
  eng::Engine& engine = *battle;
  PlaceFighters(engine, opponents, Placement::Dense);
  for (int i = 0; i < 180; ++i) engine.RunFrame(kFrame_s);  // three seconds: everyone engaged
  constexpr int kFramesPerIteration = 6;
  for (auto _ : state) {
    for (int f = 0; f < kFramesPerIteration; ++f) engine.RunFrame(kFrame_s);
  }
  state.counters["fighters"] = 1 + opponents;
  state.counters["frame"] = benchmark::Counter(static_cast<double>(kFramesPerIteration * state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BattleFrame)->Arg(3)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

constexpr int kTimedFirst = 61, kTimedLast = 660;
constexpr int kCountedFirst = 121, kCountedLast = 420;

void RunBattle(benchmark::State& state, Placement placement) {
  const int opponents = static_cast<int>(state.range(0));
  double walking = 0;
  for (auto _ : state) {
    CALLGRIND_TOGGLE_COLLECT;  // off: loading and placing are not the frames'
    std::unique_ptr<eng::Engine> battle = LoadBattleScene();
    eng::Engine& engine = *battle;
    PlaceFighters(engine, opponents, placement);
    double time_s = 0;
    walking = 0;
    for (int frame = 1; frame <= kTimedLast; ++frame) {
      const bool counted = frame >= kCountedFirst && frame <= kCountedLast;
      if (counted) CALLGRIND_TOGGLE_COLLECT;  // on
      const auto start = std::chrono::steady_clock::now();
      engine.RunFrame(kFrame_s);
      const auto end = std::chrono::steady_clock::now();
      if (counted) CALLGRIND_TOGGLE_COLLECT;  // off
      if (frame >= kTimedFirst) {
        time_s += std::chrono::duration<double>(end - start).count();
        walking += WalkingShare(engine);
      }
    }
    battle.reset();
    CALLGRIND_TOGGLE_COLLECT;  // on again for the loop's end
    state.SetIterationTime(time_s);
  }
  constexpr int kTimedFrames = kTimedLast - kTimedFirst + 1;
  state.counters["fighters"] = 1 + opponents;
  state.counters["walking"] = walking / kTimedFrames;
  state.counters["frame"] = benchmark::Counter(static_cast<double>(kTimedFrames * state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BattleRings(benchmark::State& state) { RunBattle(state, Placement::Rings); }
BENCHMARK(BM_BattleRings)
    ->Arg(3)->Arg(20)->Arg(100)->Arg(300)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BattleDenseRun(benchmark::State& state) { RunBattle(state, Placement::Dense); }
BENCHMARK(BM_BattleDenseRun)->Arg(3)->Arg(20)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
