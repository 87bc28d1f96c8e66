// The character mover: falling onto the floor, sliding along walls, steps,
// what blocks it and what does not.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace {

constexpr float kDt_s = eng::Clock::kPhysicsStep_s;
constexpr float kGravity_mps2 = 9.81f;
constexpr float kSkin_m = 0.01f;
constexpr float kRadius_m = 0.3f;

class Mover : public ::testing::Test {
 public:  // the cases' lambdas use the helpers
  eng::Engine engine;
  eng::PhysicsWorld& physics = eng::PhysicsWorld::Of(engine);

  void SetUp() override { Solid({0, -0.5f, 0}, {40, 1, 40}); }  // floor, top at y = 0

  eng::BoxCollider* Solid(eng::Vec3 center, eng::Vec3 size, eng::Object* parent = nullptr) {
    eng::Object* o = engine.CreateObject("Solid", parent);
    o->SetPosition(center);
    auto* c = o->AddComponent<eng::BoxCollider>();
    c->size = size;
    return c;
  }
  // A 1.8 m character whose object stands at its feet.
  eng::CharacterMover* Character(eng::Vec3 feet) {
    eng::Object* o = engine.CreateObject("Puppet");
    o->SetPosition(feet);
    auto* m = o->AddComponent<eng::CharacterMover>();
    m->center = {0, 0.9f, 0};
    m->radius = kRadius_m;
    m->height = 1.8f;
    m->skin_width = kSkin_m;
    m->step_offset = 0.3f;
    return m;
  }
  // Walks at `velocity` for `steps` physics steps, falling as a puppet controller does.
  void Walk(eng::CharacterMover* m, eng::Vec3 velocity_mps, int steps) {
    for (int i = 0; i < steps; ++i) {
      fall_mps_ = m->IsGrounded() ? kGravity_mps2 * kDt_s : fall_mps_ + kGravity_mps2 * kDt_s;
      m->Move({velocity_mps.x * kDt_s, -fall_mps_ * kDt_s, velocity_mps.z * kDt_s});
      engine.RunFrame(kDt_s);
    }
  }
  static eng::Vec3 Feet(eng::CharacterMover* m) { return m->Owner()->Position(); }

 private:
  float fall_mps_ = 0;
};

TEST_F(Mover, LandsOnTheFloorFromAFallAndReportsGrounded) {
  eng::CharacterMover* m = Character({0, 2, 0});
  int steps = 0;
  for (; steps < 100 && !m->IsGrounded(); ++steps) {
    Walk(m, {}, 1);
    EXPECT_GE(Feet(m).y, kSkin_m * 0.5f) << "step " << steps;
  }
  EXPECT_TRUE(m->IsGrounded());
  EXPECT_GT(steps, 20);  // about 0.64 s of falling
  EXPECT_NEAR(Feet(m).y, kSkin_m, 2e-3f);
  Walk(m, {}, 10);  // standing: stays put and grounded
  EXPECT_TRUE(m->IsGrounded());
  EXPECT_NEAR(Feet(m).y, kSkin_m, 2e-3f);
  m->Move({0, 1, 0});  // a jump leaves the ground
  EXPECT_FALSE(m->IsGrounded());
}

TEST_F(Mover, SlidesAlongAWallAndNeverPassesIt) {
  Solid({2, 1.5f, 0}, {1, 3, 10});  // face at x = 1.5
  eng::CharacterMover* m = Character({0, 0, 0});
  Walk(m, {}, 2);
  Walk(m, {5, 0, 5}, 30);  // 0.1 m per step on each axis, into the wall at 45°
  EXPECT_LE(Feet(m).x, 1.5f - kRadius_m);
  EXPECT_GE(Feet(m).x, 1.5f - kRadius_m - 0.05f);
  EXPECT_GT(Feet(m).z, 2.7f);  // the slide keeps the speed along the wall
  EXPECT_TRUE(m->IsGrounded());
  m->Move({20, 0, 0});  // one huge push
  EXPECT_LE(Feet(m).x, 1.5f - kRadius_m);
}

TEST_F(Mover, ClimbsLedgesUpToItsStepOnly) {
  struct Case {
    float height_m;
    bool climbs;
  };
  const Case cases[] = {{0.1f, true}, {0.25f, true}, {0.35f, false}, {0.6f, false}};
  for (const Case& c : cases) {
    eng::BoxCollider* ledge = Solid({2.5f, c.height_m / 2, 0}, {2, c.height_m, 4});  // face at x = 1.5
    eng::CharacterMover* m = Character({0, 0, 0});
    Walk(m, {}, 2);
    Walk(m, {2, 0, 0}, 60);  // 2.4 m
    if (c.climbs) {
      EXPECT_GT(Feet(m).x, 2.0f) << c.height_m;
      EXPECT_NEAR(Feet(m).y, c.height_m + kSkin_m, 3e-3f) << c.height_m;
    } else {
      EXPECT_LE(Feet(m).x, 1.5f - kRadius_m + 1e-3f) << c.height_m;
      EXPECT_NEAR(Feet(m).y, kSkin_m, 3e-3f) << c.height_m;
    }
    EXPECT_TRUE(m->IsGrounded()) << c.height_m;
    engine.DestroyNow(ledge->Owner());
    engine.DestroyNow(m->Owner());
  }
}

// A character walks 4 m along x towards a second one standing at x = 2.
TEST_F(Mover, OtherMoversBlockUnlessSwitchedOff) {
  struct Case {
    bool other_enabled;
    float expected_x;
  };
  const Case cases[] = {{true, 2 - 2 * kRadius_m}, {false, 4}};
  for (const Case& c : cases) {
    eng::CharacterMover* other = Character({2, 0, 0});
    eng::CharacterMover* m = Character({0, 0, 0});
    Walk(other, {}, 2);
    Walk(m, {}, 2);
    other->SetEnabled(c.other_enabled);
    if (!c.other_enabled) {
      EXPECT_EQ(other->Move({1, 0, 0}), eng::Vec3{});  // switched off it does not move
    }
    Walk(m, {5, 0, 0}, 40);
    EXPECT_NEAR(Feet(m).x, c.expected_x, 0.02f) << (c.other_enabled ? "enabled" : "switched off");
    if (c.other_enabled) {
      EXPECT_LE(Feet(m).x, c.expected_x);
    }
    EXPECT_NEAR(Feet(other).x, 2, 1e-4f);
    engine.DestroyNow(other->Owner());
    engine.DestroyNow(m->Owner());
  }
}

// A walker jammed against another mover repeats the same Move step after
// step; whatever changes about its blocker must show in the very next Move.
TEST_F(Mover, AJammedWalkerFollowsItsBlockerAtOnce) {
  struct Case {
    const char* change;
    std::function<void(eng::CharacterMover* other)> apply;
    float expected_x;  // the walker's feet after one more step
  };
  const float walk_mps = 1.5f;
  const float jammed_x = 2 - 2 * kRadius_m - kSkin_m;
  const Case cases[] = {
      {"blocker steps back 0.2 m", [](eng::CharacterMover* o) { o->Owner()->SetPosition({2.2f, 0, 0}); },
       jammed_x + walk_mps * kDt_s},
      {"blocker switched off", [](eng::CharacterMover* o) { o->SetEnabled(false); }, jammed_x + walk_mps * kDt_s},
      {"blocker grows", [](eng::CharacterMover* o) { o->radius = 0.35f; }, jammed_x - 0.05f},
      {"blocker stays", [](eng::CharacterMover*) {}, jammed_x},
  };
  for (const Case& c : cases) {
    eng::CharacterMover* other = Character({2, 0, 0});
    eng::CharacterMover* m = Character({0, 0, 0});
    Walk(other, {}, 2);
    Walk(m, {walk_mps, 0, 0}, 60);  // walked up to it and stuck there for a while
    ASSERT_NEAR(Feet(m).x, jammed_x, 2e-3f) << c.change;
    const eng::Vec3 jammed = Feet(m);
    Walk(m, {walk_mps, 0, 0}, 1);
    ASSERT_EQ(Feet(m), jammed) << c.change << ": a jammed walker stays exactly where it is";
    c.apply(other);
    engine.RunFrame(kDt_s);  // the physics step takes the blocker's change
    Walk(m, {walk_mps, 0, 0}, 1);
    EXPECT_NEAR(Feet(m).x, c.expected_x, 3e-3f) << c.change;
    engine.DestroyNow(other->Owner());
    engine.DestroyNow(m->Owner());
  }
}

// Walks 3 m along x through what stands at x = 1.
TEST_F(Mover, PassesThroughTriggersAndItsOwnColliders) {
  struct Case {
    const char* name;
    std::function<void(Mover&, eng::CharacterMover*)> place;
  };
  const Case cases[] = {
      {"trigger wall",
       [](Mover& t, eng::CharacterMover*) {
         t.Solid({1, 1.5f, 0}, {0.2f, 3, 10})->is_trigger = true;
       }},
      {"solid on its own child",
       [](Mover& t, eng::CharacterMover* m) {
         // A weapon held across the capsule's path; it moves along with it.
         eng::BoxCollider* c = t.Solid({}, {0.2f, 1, 1}, m->Owner());
         c->Owner()->SetLocalPosition({0.35f, 1, 0});
       }},
      {"solid on a layer it does not meet",
       [](Mover& t, eng::CharacterMover*) {
         t.physics.SetLayersCollide(0, 5, false);
         t.Solid({1, 1.5f, 0}, {0.2f, 3, 10})->layer = 5;
       }},
  };
  for (const Case& c : cases) {
    eng::CharacterMover* m = Character({0, 0, 0});
    Walk(m, {}, 2);
    c.place(*this, m);
    Walk(m, {5, 0, 0}, 30);
    EXPECT_NEAR(Feet(m).x, 3, 1e-3f) << c.name;
    engine.DestroyNow(m->Owner());
  }
}

// The mover is a solid collider for everyone else: a trigger zone sees it walk in, once.
struct Entries : eng::Component, eng::ContactReceiver {
  int count = 0;
  void OnTriggerEntered(eng::Collider&) override { ++count; }
};

TEST_F(Mover, TriggersSeeItWalkIn) {
  eng::BoxCollider* zone = Solid({2, 1.1f, 0}, {1, 2, 1});  // clear of the floor
  zone->is_trigger = true;
  auto* entries = zone->Owner()->AddComponent<Entries>();
  eng::CharacterMover* m = Character({0, 0, 0});
  Walk(m, {2, 0, 0}, 40);  // 1.6 m: ends inside the zone
  EXPECT_EQ(entries->count, 1);
  EXPECT_NEAR(Feet(m).x, 1.6f, 1e-3f);
}

TEST_F(Mover, PushesOutOfSolidsThatMoveIntoIt) {
  eng::CharacterMover* m = Character({0, 0, 0});
  Walk(m, {}, 2);
  Solid({0.2f, 1, 0}, {0.4f, 2, 2});  // now overlaps the capsule's right half
  engine.RunFrame(kDt_s);             // the step that finds it
  m->Move({});
  EXPECT_LE(Feet(m).x, -kRadius_m);
  EXPECT_GE(Feet(m).x, -kRadius_m - 2 * kSkin_m);
  EXPECT_NEAR(Feet(m).y, kSkin_m, 3e-3f);
}

// Put back where it stood before a Move, in the same step, the mover's
// collider follows its object again at the next step (it is not left where the
// Move took it).
TEST_F(Mover, PutBackAfterAMoveItsColliderFollowsItsObject) {
  eng::CharacterMover* m = Character({0, 0, 0});
  Walk(m, {0, 0, 0}, 5);  // settled on the floor
  const eng::Vec3 before = Feet(m);
  m->Move({1, 0, 0});
  ASSERT_GT(Feet(m).x, before.x + 0.9f);
  m->Owner()->SetPosition(before);
  engine.RunFrame(kDt_s);
  std::vector<eng::Collider*> found;
  physics.OverlapSphere(before + eng::Vec3{0, 0.9f, 0}, 0.05f, found);
  EXPECT_EQ(found, std::vector<eng::Collider*>{m});
  physics.OverlapSphere(before + eng::Vec3{1, 0.9f, 0}, 0.05f, found);
  EXPECT_TRUE(found.empty());
}

// The slope limit counts from the Move after it is set, however often it changes.
TEST_F(Mover, StandsOnARampOnlyWhileItsSlopeLimitAllowsIt) {
  eng::BoxCollider* ramp = Solid({0, 0.5f, 0}, {6, 1, 4});  // top face through (0, 1, 0), tilted by 30°
  ramp->Owner()->SetRotation(eng::Quat::AngleAxis(30, {0, 0, 1}));
  eng::CharacterMover* m = Character({0, 1.3f, 0});
  Walk(m, {}, 30);  // settles on the ramp
  struct Case {
    float limit_deg;
    bool grounded;
  };
  const Case cases[] = {{50, true}, {20, false}, {50, true}, {89, true}, {10, false}, {10, false}, {35, true}};
  for (const Case& c : cases) {
    m->slope_limit_deg = c.limit_deg;
    m->Move({0, -0.01f, 0});
    EXPECT_EQ(m->IsGrounded(), c.grounded) << c.limit_deg << "°";
    engine.RunFrame(kDt_s);
  }
}

}  // namespace
