#pragma once
// The shipped battle scene in a new engine, for benchmarks: silent audio, the
// game's types registered, the project's assets, every sound played once.
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "game/GameTypes.h"
#include "game/combat/AudioMgr.h"

inline std::unique_ptr<eng::Engine> LoadBattleScene() {
  eng::AudioSystem::UseSilentDevice(true);
  RegisterGameTypes();
  eng::EngineConfig config;
  config.assets_dir = BRAWLER_SOURCE_DIR "/assets";
  auto engine = std::make_unique<eng::Engine>(config);
  engine->Scenes().ReadBuildList();
  engine->Scenes().LoadNow(2);
  // Each sound once: the mixer converts a clip the first time it plays, a
  // one-off cost that would otherwise land in whichever frame is measured.
  if (AudioMgr* audio = engine->FindComponent<AudioMgr>()) {
    for (int kind = 0; kind < 5; ++kind) audio->PlayAudio(static_cast<AudioType>(kind));
  }
  return engine;
}
