// Cost of animating a battle: N puppets of 8 bones on a generated controller
// (idle, a 5-clip locomotion blend, 5 chosen attacks, hit, death), their
// parameters set by name every frame as the game does. Times one whole 60 Hz
// engine frame (µs); 4, 21 and 101 puppets are 1+3, 1+20 and 1+100 fighters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/animation/animation.h"
#include "engine/core/engine.h"

namespace {

namespace fs = std::filesystem;

const char* const kBones[] = {"Body", "Body/Head", "Body/ArmL", "Body/ArmL/HandL",
                              "Body/ArmR", "Body/ArmR/HandR", "Body/LegL", "Body/LegR"};

// A clip with 5 rotation keys on each of the 8 bones; `salt` varies the angles.
std::string Clip(int salt, float length_s, bool loop, const char* event) {
  std::string tracks;
  for (const char* bone : kBones) {
    if (!tracks.empty()) tracks += ", ";
    tracks += std::string("{\"bone\": \"") + bone + "\", \"rotation\": [";
    for (int k = 0; k < 5; ++k) {
      const float t = length_s * k / 4;
      const int a = (salt * 7 + k * 13) % 60 - 30;
      tracks += (k ? ", [" : "[") + std::to_string(t) + ", " + std::to_string(a) + ", " + std::to_string(a / 2) + ", 0]";
    }
    tracks += "]}";
  }
  std::string events = event ? std::string(", \"events\": [{\"name\": \"") + event + "\", \"time_s\": " +
                                   std::to_string(length_s) + "}]"
                             : "";
  return "{\"length_s\": " + std::to_string(length_s) + ", \"loop\": " + (loop ? "true" : "false") +
         ", \"tracks\": [" + tracks + "]" + events + "}";
}

// Writes the controller and its clips under a fresh assets dir; returns the dir.
std::string WriteAssets() {
  const fs::path dir = fs::temp_directory_path() / ("animation_bench_" + std::to_string(::getpid()));
  const fs::path anim = dir / "resources" / "Anim";
  fs::create_directories(anim / "Bench");
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(anim / (name + ".json")) << text; };
  write("Bench/Idle", Clip(1, 2, true, nullptr));
  const char* walks[] = {"WalkF", "WalkB", "WalkR", "WalkL"};
  for (int i = 0; i < 4; ++i) write(std::string("Bench/") + walks[i], Clip(2 + i, 0.8f, true, nullptr));
  for (int i = 0; i < 5; ++i) write("Bench/Attack" + std::to_string(i), Clip(6 + i, 0.6f, false, "AttackFinish"));
  write("Bench/Hit", Clip(11, 0.3f, false, "HitFinish"));
  write("Bench/Death", Clip(12, 1, false, nullptr));
  write("Bench", R"({
    "parameters": [{"name": "State", "type": "int", "default": 1}, {"name": "AttackInt", "type": "int"},
                   {"name": "XInput", "type": "float"}, {"name": "YInput", "type": "float"}],
    "state_parameter": "State", "cross_fade_s": 0.1,
    "states": [
      {"name": "Idle", "value": 1, "clip": "Anim/Bench/Idle"},
      {"name": "Walk", "value": 2, "blend": {"x": "XInput", "y": "YInput", "clips": [
        {"clip": "Anim/Bench/Idle", "at": [0, 0]}, {"clip": "Anim/Bench/WalkF", "at": [0, 1]},
        {"clip": "Anim/Bench/WalkB", "at": [0, -1]}, {"clip": "Anim/Bench/WalkR", "at": [1, 0]},
        {"clip": "Anim/Bench/WalkL", "at": [-1, 0]}]}},
      {"name": "Attack", "value": 20, "plays_to_end": true, "choose": {"by": "AttackInt", "clips": [
        "Anim/Bench/Attack0", "Anim/Bench/Attack1", "Anim/Bench/Attack2", "Anim/Bench/Attack3", "Anim/Bench/Attack4"]}},
      {"name": "Hit", "value": 18, "clip": "Anim/Bench/Hit", "plays_to_end": true, "interrupts": true},
      {"name": "Death", "value": 19, "clip": "Anim/Bench/Death", "interrupts": true}]})");
  return dir.string();
}

eng::Animator* MakePuppet(eng::Engine& engine, int i) {
  eng::Object* root = engine.CreateObject("Puppet" + std::to_string(i));
  for (const char* path : kBones) {
    std::string p = path;
    const auto slash = p.rfind('/');
    eng::Object* parent = slash == std::string::npos ? root : root->FindChild(p.substr(0, slash));
    engine.CreateObject(slash == std::string::npos ? p : p.substr(slash + 1), parent);
  }
  return root->AddComponent<eng::Animator>("Anim/Bench");
}

// `all_walking`: every puppet in the locomotion blend (the dearest state);
// otherwise a third walk, a third attack (AttackInt rewritten every frame), a third idle.
void Battle(benchmark::State& state, bool all_walking) {
  const std::string dir = WriteAssets();
  {
    eng::EngineConfig config;
    config.assets_dir = dir;
    eng::Engine engine(config);
    const int n = static_cast<int>(state.range(0));
    std::vector<eng::Animator*> puppets;
    for (int i = 0; i < n; ++i) puppets.push_back(MakePuppet(engine, i));
    std::uint64_t frame = 0;
    auto drive = [&] {
      ++frame;
      for (int i = 0; i < n; ++i) {
        eng::Animator* a = puppets[i];
        const int role = all_walking ? 0 : i % 3;
        const float phase = 0.01f * static_cast<float>(frame + i * 17);
        a->SetInteger("State", role == 0 ? 2 : role == 1 ? 20 : 1);
        a->SetInteger("AttackInt", static_cast<int>((frame + i) % 5));
        a->SetFloat("XInput", std::sin(phase));
        a->SetFloat("YInput", std::cos(phase));
      }
      engine.RunFrame(1.0f / 60.0f);
    };
    for (int i = 0; i < 120; ++i) drive();  // warm: files read, bones bound, states entered
    for (auto _ : state) drive();
    state.counters["puppets"] = n;
  }
  fs::remove_all(dir);
}

void BM_AnimateBattle(benchmark::State& state) { Battle(state, false); }
void BM_AnimateAllWalking(benchmark::State& state) { Battle(state, true); }
BENCHMARK(BM_AnimateBattle)->Arg(4)->Arg(21)->Arg(101)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimateAllWalking)->Arg(4)->Arg(21)->Arg(101)->Unit(benchmark::kMicrosecond);

}  // namespace
