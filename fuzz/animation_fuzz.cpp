// Animation controller and clip files: the input is played as a controller
// (beside the shipped clips) and as a clip of a fixed controller, on a puppet
// of the bones the shipped clips name, for a few frames of changing parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/animation/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "fuzz/fuzz_assets.h"

namespace {
constexpr const char* kHost = R"({"parameters": [{"name": "S", "type": "int", "default": 0},
  {"name": "X", "type": "float"}, {"name": "Y", "type": "float"}], "state_parameter": "S", "states": [
  {"name": "Clip", "value": 0, "clip": "Fuzz/Clip"},
  {"name": "Blend", "value": 1, "blend": {"x": "X", "y": "Y", "clips": [{"clip": "Fuzz/Clip", "at": [0, 0]},
    {"clip": "Anim/Puppet/Idle", "at": [1, 0]}]}}]})";

void Play(eng::Engine& engine, const char* controller) {
  eng::Object* puppet = engine.CreateObject("Puppet");
  for (const char* bone : {"Hips", "Hips/Body", "Hips/Body/Head", "Hips/Body/ArmL", "Hips/Body/ArmR", "Hips/LegL", "Hips/LegR"}) {
    std::string path = bone;
    eng::Object* parent = puppet;
    if (auto slash = path.rfind('/'); slash != std::string::npos) parent = puppet->FindChild(path.substr(0, slash));
    engine.CreateObject(path.substr(path.rfind('/') + 1), parent);
  }
  auto* animator = puppet->AddComponent<eng::Animator>(controller);
  for (int frame = 0; frame < 6; ++frame) {
    animator->SetInteger("S", frame % 3);
    animator->SetInteger("State", frame * 7 - 3);
    animator->SetFloat("X", 0.4f * static_cast<float>(frame) - 1);
    engine.RunFrame(0.25f);
  }
  engine.DestroySceneObjects();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Loaders log every refusal: keep stderr for the fuzzer (a level above every line's).
  eng::Log::SetStderrLevel(static_cast<eng::LogLevel>(static_cast<int>(eng::LogLevel::Error) + 1));
  eng::RegisterAnimationTypes();
  fuzz::ScratchAssets();
  fuzz::WriteFile("resources/Fuzz/Host.json", kHost);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("resources/Fuzz/Controller.json", text);
  fuzz::WriteFile("resources/Fuzz/Clip.json", text);
  eng::EngineConfig config;
  config.assets_dir = fuzz::ScratchAssets();
  eng::Engine engine(config);
  Play(engine, "Fuzz/Controller");
  Play(engine, "Fuzz/Host");
  return 0;
}
