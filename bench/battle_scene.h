#pragma once
// The shipped battle scene in a new engine, for benchmarks: silent audio, the
// game's types registered, the project's assets.
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/GameTypes.h"

inline std::unique_ptr<eng::Engine> LoadBattleScene() {
  eng::AudioSystem::UseSilentDevice(true);
  RegisterGameTypes();
  eng::EngineConfig config;
  config.assets_dir = BRAWLER_SOURCE_DIR "/assets";
  auto engine = std::make_unique<eng::Engine>(config);
  engine->Scenes().ReadBuildList();
  engine->Scenes().LoadNow(2);
  return engine;
}
