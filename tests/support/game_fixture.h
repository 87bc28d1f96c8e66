#pragma once
// A running engine on the project's own assets, with the game's types registered.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_system.h"
#include "game/GameTypes.h"

#ifndef BRAWLER_SOURCE_DIR
#error "tests are built with BRAWLER_SOURCE_DIR"
#endif

inline eng::EngineConfig ProjectAssets(std::uint32_t seed = 1) {
  eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);  // the face the build cut (tests/CMakeLists.txt)
  eng::EngineConfig c;
  c.assets_dir = BRAWLER_SOURCE_DIR "/assets";
  c.seed = seed;
  return c;
}

class GameFixture : public ::testing::Test {
 protected:
  GameFixture() : engine(ProjectAssets()) {
    eng::AudioSystem::UseSilentDevice(true);  // tests never make a sound
    RegisterGameTypes();
    EXPECT_TRUE(engine.Scenes().ReadBuildList());
  }
  void Frames(int n, float length_s = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine.RunFrame(length_s);
  }
  eng::Engine engine;
};
