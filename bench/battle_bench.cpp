// One 60 Hz battle frame (frame work, its physics steps, animation) with the
// player and N opponents fighting: the battle scene, its three opponents
// replaced by N on rings around the player, warmed up until they are all in
// combat (walking in, striking, being hit). The player cannot die here.
//
// An iteration is six frames (a tenth of a second: five physics steps, since
// a 1/60 s frame runs a 0.02 s step five times in six); "frame" is the mean
// time of one frame, and instructions per frame are Ir per iteration / 6.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/battle_scene.h"
#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "game/combat/Damage.h"
#include "game/combat/PuppetAiMono.h"
#include "game/combat/PuppetCtrl.h"

namespace {

constexpr float kFrame_s = 1.0f / 60.0f;

void BM_BattleFrame(benchmark::State& state) {
  const int opponents = static_cast<int>(state.range(0));
  std::unique_ptr<eng::Engine> battle = LoadBattleScene();
  eng::Engine& engine = *battle;
  PuppetCtrl* player = nullptr;
  for (PuppetCtrl* c : engine.FindComponents<PuppetCtrl>()) {
    if (c->CtrlType == CtrlType::Player) {
      player = c;
    } else {
      engine.DestroyNow(c->Owner());
    }
  }
  player->GetComponent<PuppetHealth>()->maxHealth = 1 << 30;
  // Rings of opponents, 2.5 m apart, the first 2.2 m from the player.
  for (int i = 0; i < opponents; ++i) {
    const int ring = i < 6 ? 0 : 1 + (i - 6) / 14;
    const int per_ring = ring == 0 ? 6 : 14;
    const int slot = ring == 0 ? i : (i - 6) % 14;
    const float radius = 2.2f + 1.4f * static_cast<float>(ring);
    const float angle = 2.0f * 3.14159265f * (static_cast<float>(slot) + 0.5f * static_cast<float>(ring)) /
                        static_cast<float>(per_ring);
    eng::Object* o = engine.GetResources().Instantiate("Prefabs/Puppet");
    o->SetName("Opponent");
    o->SetPosition({radius * std::sin(angle), 0.02f, radius * std::cos(angle)});
    auto* ctrl = o->GetComponent<PuppetCtrl>();
    ctrl->CtrlType = CtrlType::AI;
    ctrl->CurrentTeam = PuppetTeam::Team2;
    auto* ai = o->FindChild("Model")->GetComponent<PuppetAiMono>();
    ai->PlayerCtrl = player;
    ai->SetEnabled(true);
  }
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

}  // namespace
