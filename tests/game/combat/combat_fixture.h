#pragma once
// A small arena for fighting tests: the floor, the sound manager with its
// template source, the window group and the collision layers, plus puppets
// made from the game's prefab where a test wants them.
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/data_file.h"
#include "engine/core/resources.h"
#include "game/combat/AudioMgr.h"
#include "game/combat/Damage.h"
#include "game/combat/M1_Mgr.h"
#include "game/combat/PuppetAiMono.h"
#include "game/combat/PuppetCtrl.h"
#include "game/ui/InGameGroup.h"
#include "tests/support/game_fixture.h"

class CombatRig : public GameFixture {
 protected:
  CombatRig() {
    M1_Mgr::SetAiAmount(0);
    Build(R"({"objects": [
      {"name": "CombatLayers", "components": [{"type": "CombatLayers"}]},
      {"name": "InGameGroup", "components": [{"type": "InGameGroup"}]},
      {"name": "AudioMgr", "id": "audio", "components": [{"type": "AudioMgr", "fields": {
          "woodClip": {"asset": "Audio/Wood"}, "wallClip": {"asset": "Audio/Wall"},
          "puppetClip": {"asset": "Audio/Puppet"}, "weaponClip": {"asset": "Audio/Weapon"},
          "deathClip": {"asset": "Audio/Death"},
          "AudioSource": {"ref": "template", "component": "AudioSource"}}}],
       "children": [{"name": "Template", "id": "template", "components": [{"type": "AudioSource"}]}]},
      {"name": "Floor", "position": [0, -0.5, 0], "components": [
          {"type": "BoxCollider", "fields": {"size": [40, 1, 40], "layer": 4}}]}]})");
    group = engine.FindComponent<InGameGroup>();
    audio = engine.FindComponent<AudioMgr>();
  }

  // Objects of a data-file text, built into the engine; returns the first root.
  eng::Object* Build(const std::string& json) {
    auto file = eng::DataFile::Parse(json, "test scene", &engine.GetResources());
    EXPECT_NE(file, nullptr);
    if (!file) return nullptr;
    auto roots = eng::Instantiate(engine, *file);
    return roots.empty() ? nullptr : roots.front();
  }

  // A puppet from the game's prefab, standing at `position` facing +z.
  PuppetCtrl* Puppet(const std::string& name, eng::Vec3 position, CtrlType type = CtrlType::Player,
                     PuppetTeam team = PuppetTeam::Team1) {
    eng::Object* root = engine.GetResources().Instantiate("Prefabs/Puppet");
    if (!root) return nullptr;
    root->SetName(name);
    root->SetPosition(position);
    auto* ctrl = root->GetComponent<PuppetCtrl>();
    ctrl->CtrlType = type;
    ctrl->CurrentTeam = team;
    return ctrl;
  }

  std::size_t Plays(const std::shared_ptr<const eng::AudioClip>& clip) {
    return eng::AudioSystem::Of(engine).CountPlays(*clip);
  }

  InGameGroup* group = nullptr;
  AudioMgr* audio = nullptr;
};
