// ParticleEffect: emission, local-space motion under a moving parent, gravity
// from world down, finishing, paused time, and the blood spray prefab.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

namespace {

constexpr float kDt = 1.0f / 64;

class ParticleEffectTest : public ::testing::Test {
 protected:
  ParticleEffectTest() { eng::RegisterAnimationTypes(); }
  // A straight spray (no spread, no gravity) on a child of `parent`.
  eng::ParticleEffect* MakeJet(eng::Object* parent) {
    eng::Object* o = engine.CreateObject("Jet", parent);
    auto* e = o->AddComponent<eng::ParticleEffect>();
    e->count = 10;
    e->spread_deg = 0;
    e->gravity = 0;
    e->speed = 2;
    e->lifetime_s = 0.5f;
    e->duration = 1.0f;
    e->colour = {0.5f, 0, 0, 1};
    return e;
  }
  void Frames(int n, float dt_s = kDt) {
    for (int i = 0; i < n; ++i) engine.RunFrame(dt_s);
  }
  eng::Engine engine;
};

TEST_F(ParticleEffectTest, PlayWithoutALiveObjectIsAnErrorNotACrash) {
  eng::ParticleEffect loose;  // never attached
  eng::ParticleEffect* gone = MakeJet(nullptr);
  engine.DestroyNow(gone->Owner());  // destroyed; its memory goes at the end of the next frame
  for (eng::ParticleEffect* e : {&loose, gone}) {
    eng::LogCapture log;
    e->Play();
    EXPECT_EQ(e->ParticleCount(), 0u);
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "not attached to a live object"));
  }
}

TEST_F(ParticleEffectTest, SprayFollowsItsParentAndFinishesAfterItsDuration) {
  eng::Object* limb = engine.CreateObject("Limb");
  eng::ParticleEffect* e = MakeJet(limb);
  e->Play();
  Frames(16);  // 0.25 s of an emission window of 0.5 s: about half emitted
  EXPECT_EQ(e->ParticleCount(), 6u);
  limb->SetPosition({5, 0, 0});
  limb->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));
  Frames(1);
  for (std::size_t i = 0; i < e->ParticleCount(); ++i) {
    const eng::Vec3 p = e->Positions()[i];
    EXPECT_NEAR(p.x, 0, 1e-5f);  // still on the local +z axis, whatever the limb did
    EXPECT_NEAR(p.y, 0, 1e-5f);
    EXPECT_GT(p.z, 0);
    EXPECT_LE(p.z, 2 * 0.5f + 1e-4f);
    EXPECT_FLOAT_EQ(e->Colours()[i].r, 0.5f);
    EXPECT_LE(e->Colours()[i].a, 1);  // fading with age
  }
  EXPECT_FALSE(e->IsFinished());
  Frames(47);  // 64 frames = 1 s in all
  EXPECT_TRUE(e->IsFinished());
  EXPECT_FALSE(e->IsPlaying());
  EXPECT_EQ(e->ParticleCount(), 0u);
}

// Positions() and Colours() are those of the latest frame, whatever was read
// before: after frames (particles move, fade, are born and die), a Stop and a
// new Play. In this jet a particle's alpha is 1 - its distance (2 m/s, 0.5 s).
TEST_F(ParticleEffectTest, PositionsAndColoursAreOfTheLatestFrame) {
  eng::ParticleEffect* e = MakeJet(nullptr);
  struct Step {
    const char* what;
    std::function<void()> act;
    bool moves;  // the particles read before must have moved
  } steps[] = {
      {"play", [&] { e->Play(); }, false},
      {"the first frame", [&] { Frames(1); }, false},
      {"a frame", [&] { Frames(1); }, true},
      {"ten frames, some born", [&] { Frames(10); }, true},
      {"twenty-five frames, the first gone", [&] { Frames(25); }, true},
      {"a frame", [&] { Frames(1); }, true},
      {"stop", [&] { e->Stop(); }, false},
      {"play again and a frame", [&] { e->Play(); Frames(1); }, false},
  };
  std::vector<eng::Vec3> before;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const auto positions = e->Positions();
    const auto colours = e->Colours();
    ASSERT_EQ(positions.size(), e->ParticleCount());
    ASSERT_EQ(colours.size(), e->ParticleCount());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      EXPECT_NEAR(colours[i].a, 1 - positions[i].z, 1e-5f) << "particle " << i;
      EXPECT_EQ(colours[i].r, 0.5f);
    }
    const std::vector<eng::Vec3> now(positions.begin(), positions.end());
    if (step.moves) {
      EXPECT_NE(now, before);
    }
    before = now;
  }
  EXPECT_EQ(e->ParticleCount(), 1u);
}

// The spray's motion, frame by frame, equals the scalar form bit for bit:
// velocity += g dt, position += velocity dt, age += dt; a dead particle's
// place taken by the last one (which is looked at there in turn). A jet of a
// count that does not fill the particle blocks, uneven frame times, gravity
// across the jet; births end before the first death, so the births of a
// frame are the count's growth.
TEST_F(ParticleEffectTest, MotionAndOrderAreTheScalarFormsBitForBit) {
  eng::ParticleEffect* e = MakeJet(nullptr);
  e->count = 37;
  e->gravity = 9.81f;
  e->lifetime_s = 0.6f;
  e->duration = 1.0f;
  struct Drop {
    float y, z, vy, vz, age;
  };
  std::vector<Drop> want;
  const float frame_times_s[] = {1.0f / 60, 1.0f / 30, 0.013f, 1.0f / 144, 0.021f};
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  e->Play();
  int frames = 0;
  for (; e->IsPlaying(); ++frames) {
    SCOPED_TRACE(frames);
    const float dt = frame_times_s[frames % 5];
    const std::size_t before = e->ParticleCount();
    Frames(1, dt);
    if (!e->IsPlaying()) break;
    if (e->ParticleCount() > before) want.resize(e->ParticleCount(), {0, 0, 0, e->speed, 0});
    for (Drop& d : want) {
      d.vy += -9.81f * dt;
      d.vz += 0.0f * dt;
      d.y += d.vy * dt;
      d.z += d.vz * dt;
      d.age += 1.0f * dt;
    }
    for (std::size_t i = 0; i < want.size();) {
      if (want[i].age >= e->lifetime_s) {
        want[i] = want.back();
        want.pop_back();
        continue;
      }
      ++i;
    }
    const auto positions = e->Positions();
    const auto colours = e->Colours();
    ASSERT_EQ(positions.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(bits(positions[i].x), 0u) << "particle " << i;
      ASSERT_EQ(bits(positions[i].y), bits(want[i].y)) << "particle " << i;
      ASSERT_EQ(bits(positions[i].z), bits(want[i].z)) << "particle " << i;
      ASSERT_EQ(bits(colours[i].a), bits(1 * (1 - want[i].age * (1 / e->lifetime_s)))) << "particle " << i;
    }
  }
  EXPECT_GT(frames, 40);
  EXPECT_TRUE(e->IsFinished());
}

TEST_F(ParticleEffectTest, GravityPointsWorldDownInLocalSpace) {
  eng::Object* limb = engine.CreateObject("Limb");
  limb->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Right()));  // local +z now points world down
  eng::ParticleEffect* e = MakeJet(limb);
  e->speed = 0;
  e->gravity = 10;
  e->Play();
  Frames(20);
  ASSERT_GT(e->ParticleCount(), 0u);
  const eng::Vec3 first = e->Positions()[0];
  EXPECT_NEAR(first.x, 0, 1e-4f);
  EXPECT_NEAR(first.y, 0, 1e-4f);
  EXPECT_GT(first.z, 0.05f);
  const eng::Vec3 world = e->Owner()->TransformPoint(first);
  EXPECT_LT(world.y, -0.05f);
}

TEST_F(ParticleEffectTest, TimeScaleZeroFreezesTheSpray) {
  eng::ParticleEffect* e = MakeJet(nullptr);
  e->Play();
  Frames(8);
  const std::vector<eng::Vec3> before(e->Positions().begin(), e->Positions().end());
  engine.GetClock().SetTimeScale(0);
  Frames(200);
  EXPECT_EQ(std::vector<eng::Vec3>(e->Positions().begin(), e->Positions().end()), before);
  EXPECT_TRUE(e->IsPlaying());
}

TEST_F(ParticleEffectTest, BloodFlowPrefabPlaysOnceAndGoes) {
  engine.GetResources().SetAssetsDir(BRAWLER_SOURCE_DIR "/assets");
  eng::Object* limb = engine.CreateObject("ArmR");
  eng::Object* spray = engine.GetResources().Instantiate("Effect/BloodFlow", limb);
  ASSERT_NE(spray, nullptr);
  auto* e = spray->GetComponent<eng::ParticleEffect>();
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->count, 40);
  EXPECT_GE(e->size, 0.06f);  // drops large enough to read from the battle's camera
  ASSERT_EQ(e->colour.size(), 4u);
  EXPECT_GT(e->colour[0], e->colour[1] + 0.2f);  // red
  EXPECT_LT(e->colour[0], 0.8f);                 // dark
  eng::Ref<eng::Object> ref(spray);
  e->Play();
  Frames(4);
  EXPECT_GT(e->ParticleCount(), 0u);
  Frames(static_cast<int>(e->duration / kDt) + 2);
  EXPECT_FALSE(ref);  // destroyed when finished
}

}  // namespace
