// Scene, prefab and data-asset files: the input is read as a scene file,
// built and destroyed, and as a prefab and a data asset through Resources
// (with every game type registered, so the shipped files' fields are reachable).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "fuzz/fuzz_assets.h"
#include "game/GameTypes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Loaders log every refusal: keep stderr for the fuzzer (a level above every line's).
  eng::Log::SetStderrLevel(static_cast<eng::LogLevel>(static_cast<int>(eng::LogLevel::Error) + 1));
  eng::AudioSystem::UseSilentDevice(true);  // sources the files make play into no sound card
  RegisterGameTypes();
  fuzz::ScratchAssets();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  eng::EngineConfig config;
  config.assets_dir = fuzz::ScratchAssets();
  eng::Engine engine(config);
  if (auto file = eng::DataFile::Parse(text, "fuzz.json", &engine.GetResources())) {
    eng::Instantiate(engine, *file);
    engine.DestroySceneObjects();
  }
  fuzz::WriteFile("resources/Fuzz/Input.json", text);
  engine.GetResources().ClearCache();
  engine.GetResources().LoadAsset("Fuzz/Input");
  if (engine.GetResources().Instantiate("Fuzz/Input")) engine.DestroySceneObjects();
  return 0;
}
