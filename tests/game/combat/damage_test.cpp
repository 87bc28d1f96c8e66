// Blows by body part through the physics, bleeding, and the sound manager.
#include <gtest/gtest.h>

#include <limits>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game/combat/CombatLayers.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

// Checks what a weapon does to a puppet when it enters a body part: the blow, the bleeding that
// follows, the blood spray, the hit or death reaction and the sound. Blows keeps one target and
// one enemy weapon; Strike and Withdraw move the weapon and run a frame each, so the physics
// reports the contact and the tests only read the results. Time is counted in 0.02 s frames, which
// makes 50 of them one second of bleeding. The remaining tests cover the sound manager's sources,
// the health range in data files and the limits of the damage arithmetic.
constexpr float kStep_s = 0.02f;

// A puppet standing still and a lone weapon of another team that the test
// moves in and out of its body parts.
class Blows : public CombatRig {
 protected:
  // These initialisers run after the CombatRig constructor, so the arena already stands, and in
  // declaration order, so target must stay above health.
  PuppetCtrl* target = Puppet("Target", {0, 0.02f, 0});
  PuppetHealth* health = target->GetComponent<PuppetHealth>();
  eng::Object* weapon_obj = nullptr;
  Weapon* weapon = nullptr;

  Blows() {
    weapon_obj = Build(R"({"objects": [{"name": "Stick", "tag": "AttackWeapon", "position": [0, 1, -10],
        "components": [{"type": "SphereCollider", "fields": {"radius": 0.04, "is_trigger": true, "layer": 3}},
                       {"type": "Weapon", "fields": {"currentTeam": "Team2"}}]}]})");
    weapon = weapon_obj->GetComponent<Weapon>();
    Steps(2);  // first frames: health full, parts ready
  }
  void Steps(int n) { Frames(n, kStep_s); }
  eng::Object* Part(const char* path) { return target->Owner()->FindChild(path); }
  // The centre of a part's collider, in world space.
  eng::Vec3 Centre(const char* path) { return Part(path)->GetComponent<eng::Collider>()->WorldBounds().Center(); }
  // Puts the weapon at the middle of the part's collider and runs one frame so that the contact is
  // handled. A second entry into the same part needs a Withdraw in between.
  void Strike(const char* path) {
    weapon_obj->SetPosition(Centre(path));
    Steps(1);
  }
  // Takes the weapon ten units behind the target, clear of every part, and lets a frame pass so
  // that the contact ends.
  void Withdraw() {
    weapon_obj->SetPosition({0, 1, -10});
    Steps(1);
  }
  // Looks only at the part's direct children, so a spray on the head is not counted for the body
  // that carries the head.
  int BloodSprays(const char* path) {
    int n = 0;
    for (eng::Object* c : Part(path)->Children()) n += c->GetComponent<eng::ParticleEffect>() ? 1 : 0;
    return n;
  }
};

TEST_F(Blows, FirstBlowCostsTheTableBlowPlusOneTickThenATickEverySecond) {
  struct Row {
    const char* part;
    int once, per_second;
  } rows[] = {{"Model/Hips/Body/Head", 500, 50},
              {"Model/Hips/Body", 300, 30},
              {"Model/Hips/Body/ArmL", 100, 10},
              {"Model/Hips/LegR", 100, 10}};
  // A round is 52 frames (strike, withdraw, 50 more), so each strike falls two frames after the
  // latest tick of the part before it. No older bleed ticks in the strike frame, and each 50-frame
  // window holds one tick of every bleeding part.
  for (const auto& r : rows) {
    int before = health->currentHealth;
    Strike(r.part);
    EXPECT_EQ(before - health->currentHealth, r.once + r.per_second) << r.part;
    EXPECT_TRUE(target->isHiting) << r.part;
    EXPECT_EQ(BloodSprays(r.part), 1) << r.part;
    Withdraw();
    int after_blow = health->currentHealth;
    Steps(50);  // one second of game time, the other parts' bleeds included
    int bleeding = 0;
    // Adds up the parts struck so far, this one included: 50, then 50 + 30 = 80, then 90, then
    // 100. Both loops must bind by reference, because the stop compares addresses in the same
    // array.
    for (const auto& earlier : rows) {
      bleeding += earlier.per_second;
      if (&earlier == &r) break;
    }
    EXPECT_EQ(after_blow - health->currentHealth, bleeding) << r.part;
  }
}

TEST_F(Blows, RepeatedEntriesDealTheBlowEachTimeButBleedOnce) {
  const char* head = "Model/Hips/Body/Head";
  for (int i = 0; i < 3; ++i) {
    Strike(head);
    Withdraw();
  }
  // The three rounds take six frames, far less than a second, so only the tick that came with the
  // first blow has been paid: 10000 - 1500 - 50 = 8450. The next 50 frames bring one more tick, to
  // 8400.
  EXPECT_EQ(health->currentHealth, 10000 - 3 * 500 - 50);
  EXPECT_EQ(BloodSprays(head), 1);
  Steps(50);
  EXPECT_EQ(health->currentHealth, 10000 - 3 * 500 - 2 * 50);
}

TEST_F(Blows, OwnTeamWeaponDoesNothing) {
  // The weapon is built for Team2 and the target is Team1 by default, so this change alone makes
  // them allies.
  weapon->currentTeam = PuppetTeam::Team1;
  Strike("Model/Hips/Body/ArmL");
  EXPECT_EQ(health->currentHealth, 10000);
  EXPECT_FALSE(target->isHiting);
  EXPECT_EQ(BloodSprays("Model/Hips/Body/ArmL"), 0);
}

TEST_F(Blows, LethalBlowKillsWithoutHitReactionAndItsBleedTakesNothing) {
  health->currentHealth = 400;
  Strike("Model/Hips/Body/Head");
  EXPECT_TRUE(target->isDeathing);
  EXPECT_FALSE(target->isHiting);
  EXPECT_EQ(health->currentHealth, -100);  // 400 - 500; the bleed found the puppet dead
  EXPECT_EQ(BloodSprays("Model/Hips/Body/Head"), 1);
  // 120 frames are 2.4 seconds, long enough for two more ticks if death did not end the bleeding.
  Steps(120);
  EXPECT_EQ(health->currentHealth, -100);
  EXPECT_EQ(group->ShownCount(InGameWndEnum::FailWnd), 1);
}

TEST_F(Blows, BleedingStandsStillWhileTheClockIsStopped) {
  Strike("Model/Hips/Body");
  Withdraw();
  int h = health->currentHealth;
  engine.GetClock().SetTimeScale(0);
  // Four seconds' worth of frames at time scale zero. The bleed must neither tick now nor catch up
  // later: the 50 frames after the restart cost a single tick of 30.
  Steps(200);
  EXPECT_EQ(health->currentHealth, h);
  engine.GetClock().SetTimeScale(1);
  Steps(50);
  EXPECT_EQ(health->currentHealth, h - 30);
}

TEST_F(Blows, WeaponPlaysTheSoundOfWhatItStrikes) {
  eng::Object* crate = Build(R"({"objects": [{"name": "Crate", "position": [5, 0.5, 5], "components": [
      {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}},
      {"type": "AudioReceive", "fields": {"playAudio": "AttackWood"}}]}]})");
  // The weapon is moved straight onto the crate, since Strike only finds parts of the target.
  weapon_obj->SetPosition(crate->Position());
  Steps(1);
  EXPECT_EQ(Plays(audio->woodClip), 1u);
  Strike("Model/Hips/Body");
  EXPECT_EQ(Plays(audio->puppetClip), 1u);  // body parts sound like a puppet
}

class Sounds : public CombatRig {};

TEST_F(Sounds, OneSourcePerKindMadeOnFirstUse) {
  std::size_t children = audio->Owner()->Children().size();
  audio->PlayAudio(AudioType::AttackWall);
  EXPECT_EQ(audio->Owner()->Children().size(), children + 1);
  for (int i = 0; i < 10; ++i) audio->PlayAudio(AudioType::AttackWall);
  EXPECT_EQ(audio->Owner()->Children().size(), children + 1);
  EXPECT_EQ(Plays(audio->wallClip), 11u);  // overlapping on one source
  audio->PlayAudio(AudioType::Death);
  // The size is checked before the lookups below, because operator[] would add a missing key and
  // hide the difference.
  EXPECT_EQ(audio->audioDict.size(), 2u);
  EXPECT_NE(audio->audioDict[AudioType::Death].Get(), audio->audioDict[AudioType::AttackWall].Get());
  std::size_t plays = eng::AudioSystem::Of(engine).Plays().size();
  // The value 7 gets an entry in the dictionary, yet no play is recorded for it.
  audio->PlayAudio(static_cast<AudioType>(7));
  EXPECT_EQ(audio->audioDict.count(static_cast<AudioType>(7)), 1u);
  EXPECT_EQ(eng::AudioSystem::Of(engine).Plays().size(), plays);
}

// Health from a file lies in its range, and the arithmetic saturates instead of overflowing.
TEST_F(Blows, HealthFromFilesIsRangeCheckedAndItsArithmeticSaturates) {
  struct {
    const char* max_health;
    bool loads;
  } files[] = {{"-2147483648", false}, {"0", false}, {"2147483647", false}, {"1000000000", true}, {"1", true}};
  // The text is only parsed, never instantiated, so a refused value has to be caught while the
  // file is read. The expected message leads to the exact field and repeats the refused number.
  for (const auto& f : files) {
    SCOPED_TRACE(f.max_health);
    eng::LogCapture log;
    const std::string text = std::string(R"({"objects": [{"prefab": "Prefabs/Puppet", "name": "P",
        "overrides": [{"component": "PuppetHealth", "fields": {"maxHealth": )") + f.max_health + "}}]}]}";
    EXPECT_EQ(eng::DataFile::Parse(text, "scene.json", &engine.GetResources()) != nullptr, f.loads);
    if (!f.loads) {
      EXPECT_TRUE(log.Contains(eng::LogLevel::Error,
                               "scene.json: objects[0].overrides[0].fields.maxHealth: " + std::string(f.max_health)));
    }
  }
  // Each row is health, damage and what is left. 10 minus the smallest int would be 2147483658,
  // above the 32-bit range, so it stops at the maximum; -10 minus the largest int would be
  // -2147483657, below it, so it stops at the minimum. The last row is plain subtraction.
  struct {
    std::int32_t health;
    int damage;
    std::int32_t left;
  } blows[] = {{std::numeric_limits<std::int32_t>::min() + 5, 100, std::numeric_limits<std::int32_t>::min()},
               {10, std::numeric_limits<int>::min(), std::numeric_limits<std::int32_t>::max()},
               {-10, std::numeric_limits<int>::max(), std::numeric_limits<std::int32_t>::min()},
               {100, 30, 70}};
  for (const auto& b : blows) {
    // Health is set afresh for each row, so no result carries over into the next.
    health->currentHealth = b.health;
    health->Damage(b.damage);
    EXPECT_EQ(health->currentHealth, b.left);
  }
}

// Uses no fixture, so no scene supplies a manager and Instance() has to provide one itself. The
// log capture starts after that call, so the single error counted comes from PlayAudio.
TEST(BareAudioMgr, PlayingWithoutATemplateLogsAnError) {
  eng::AudioSystem::UseSilentDevice(true);
  eng::Engine engine(ProjectAssets());
  RegisterGameTypes();
  AudioMgr* made = AudioMgr::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner()->Name(), "AudioMgr");
  eng::LogCapture logs;
  made->PlayAudio(AudioType::Death);
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
}

}  // namespace
