// Triggers' pairs and shape tests: every shape pair touching, apart and swept
// through; agreement with Bullet's own narrow phase and convex cast on random
// swept weapons; every overlapping pair found once among many colliders spread
// over the ground (wide colliders, layers, own hierarchies, removal), and with
// a collider whose box is NaN among them; a collider turned into a trigger and back.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"

namespace {

using Log = std::vector<std::string>;

// Writes each entry as "receiver kind other". With a recorder on both objects, one new contact
// gives two lines, such as "A trigger B" and "B trigger A".
class Recorder : public eng::Component, public eng::ContactReceiver {
 public:
  explicit Recorder(Log* log) : log_(log) {}
  void OnTriggerEntered(eng::Collider& other) override { Note("trigger", other); }
  void OnCollisionEntered(eng::Collider& other) override { Note("collision", other); }

 private:
  void Note(const char* kind, eng::Collider& other) {
    log_->push_back(Owner()->Name() + " " + kind + " " + other.Owner()->Name());
  }
  // Borrowed, not owned: the log has to outlive the component.
  Log* log_;
};

enum class Kind { Sphere, Capsule, Box };
const char* Name(Kind k) { return k == Kind::Sphere ? "sphere" : k == Kind::Capsule ? "capsule" : "box"; }

class TriggerPairs : public ::testing::Test {
 protected:
  // Declared before the engine and so destroyed after it; the recorders the engine holds never
  // outlast the log they point to.
  Log log;
  eng::Engine engine;
  eng::PhysicsWorld& physics = eng::PhysicsWorld::Of(engine);

  eng::Object* Make(const std::string& name, eng::Vec3 position, eng::Object* parent = nullptr) {
    eng::Object* o = engine.CreateObject(name, parent);
    o->SetPosition(position);
    o->AddComponent<Recorder>(&log);
    return o;
  }
  // A shape whose half-width along x is `half_x_m`: a sphere, an upright
  // capsule or a box of that half-width (the capsule and box taller, the box deeper).
  eng::Collider* Shape(eng::Object* o, Kind kind, float half_x_m, bool trigger) {
    eng::Collider* c = nullptr;
    if (kind == Kind::Sphere) {
      auto* s = o->AddComponent<eng::SphereCollider>();
      s->radius = half_x_m;
      c = s;
    } else if (kind == Kind::Capsule) {
      auto* s = o->AddComponent<eng::CapsuleCollider>();
      s->radius = half_x_m;
      // The height includes both round ends: a half-width of 0.1 m gives a capsule 0.6 m tall,
      // with its straight part around the height of the centre.
      s->height = 6 * half_x_m;
      c = s;
    } else {
      auto* s = o->AddComponent<eng::BoxCollider>();
      s->size = {2 * half_x_m, 3 * half_x_m, 2.5f * half_x_m};
      c = s;
    }
    c->is_trigger = trigger;
    return c;
  }
  // Runs exactly one physics step and returns just the entries new in it. Sorting makes the result
  // independent of the order in which contacts are reported, so expected lists must be sorted too.
  Log Step() {
    log.clear();
    engine.RunFrame(eng::Clock::kPhysicsStep_s);
    std::sort(log.begin(), log.end());
    return log;
  }
};

TEST_F(TriggerPairs, EveryShapePairTouchesAtItsFacesMissesAcrossAGapAndIsCaughtSweptThrough) {
  enum class Placing { Touching, Apart, SweptThrough };
  const Kind kinds[] = {Kind::Sphere, Kind::Capsule, Kind::Box};
  for (Kind weapon_kind : kinds) {
    for (Kind target_kind : kinds) {
      for (bool target_trigger : {true, false}) {
        for (Placing placing : {Placing::Touching, Placing::Apart, Placing::SweptThrough}) {
          const std::string what = std::string(Name(weapon_kind)) + " trigger on " +
                                   (target_trigger ? "trigger " : "solid ") + Name(target_kind) + ", " +
                                   (placing == Placing::Touching ? "touching"
                                    : placing == Placing::Apart  ? "apart"
                                                                 : "swept through");
          // The half-widths add up to 0.3 m. The weapon's centre is thus at 0.28 m for touching (2
          // cm deep), at 0.32 m for apart (a 2 cm gap), and goes from -1.3 m to 1.3 m for the
          // sweep.
          const float wa = 0.1f, wb = 0.2f;
          eng::Object* target = Make("Target", {0, 0, 0});
          Shape(target, target_kind, wb, target_trigger);
          const float start_x = placing == Placing::Touching ? wa + wb - 0.02f
                                : placing == Placing::Apart  ? wa + wb + 0.02f
                                                             : -(wa + wb + 1.0f);
          eng::Object* weapon = Make("Weapon", {start_x, 0, 0});
          Shape(weapon, weapon_kind, wa, /*trigger=*/true)->sweep = true;
          Log first = Step();
          // Both ends of the path are a full metre clear of the target, so only the sweep between
          // the two steps can find the contact. The first step sets where the sweep starts.
          if (placing == Placing::SweptThrough) {
            EXPECT_EQ(first, Log{}) << what << ": start";
            weapon->SetPosition({-start_x, 0, 0});
            first = Step();
          }
          // Both sides hear of it as a trigger, also when the target is solid: one trigger in the
          // pair is enough.
          const Log entered{"Target trigger Weapon", "Weapon trigger Target"};
          EXPECT_EQ(first, placing == Placing::Apart ? Log{} : entered) << what;
          engine.DestroyNow(target);
          engine.DestroyNow(weapon);
          Step();
        }
      }
    }
  }
}

// Bullet's shapes as the engine builds them (a box's margin under a centimetre).
struct BulletShape {
  std::unique_ptr<btConvexShape> shape;
  btCollisionObject object;
  // What dims means depends on the kind: x is the radius of a sphere or capsule, y the capsule's
  // whole height, and a box takes all three as full sizes.
  BulletShape(Kind kind, eng::Vec3 dims) {
    if (kind == Kind::Sphere) {
      shape = std::make_unique<btSphereShape>(dims.x);
    } else if (kind == Kind::Capsule) {
      // Bullet measures a capsule between the centres of its round ends, so 0.6 m overall with a
      // radius of 0.05 m becomes 0.5 m.
      shape = std::make_unique<btCapsuleShapeX>(dims.x, dims.y - 2 * dims.x);  // radius, height (x axis)
    } else {
      const btVector3 half(dims.x / 2, dims.y / 2, dims.z / 2);
      auto box = std::make_unique<btBoxShape>(half);
      box->setMargin(std::min(0.01f, 0.1f * std::min({half.x(), half.y(), half.z()})));
      shape = std::move(box);
    }
    // The collision object keeps a plain pointer to the shape, which therefore has to live as long
    // as the object is used.
    object.setCollisionShape(shape.get());
  }
};

btTransform ToBt(eng::Vec3 p, eng::Quat q) { return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z)); }

// Keeps the deepest contact of a pair. With none reported the distance stays huge, which reads as
// not touching.
struct MinDistance : btCollisionWorld::ContactResultCallback {
  bool needsCollision(btBroadphaseProxy*) const override { return true; }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    distance = std::min(distance, cp.getDistance());
    return 0;
  }
  btScalar distance = BT_LARGE_FLOAT;
};

// Records only whether the cast met anything; where along the way it did plays no part in the
// comparison.
struct AnyHit : btCollisionWorld::ConvexResultCallback {
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
    hit = true;
    return 0;
  }
  bool hit = false;
};

TEST_F(TriggerPairs, SweptWeaponsAgreeWithBulletsNarrowPhaseAndCast) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  std::mt19937 random(14);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto rotation = [&] {
    eng::Vec3 axis{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    // An axis shorter than 0.01 m has hardly any direction left to normalize, so the up axis takes
    // its place.
    if (axis.LengthSquared() < 1e-4f) axis = eng::Vec3::Up();
    return eng::Quat::AngleAxis(uniform(-180, 180), axis.Normalized());
  };
  struct Weapon {
    Kind kind;
    eng::Vec3 dims;  // box: size; capsule: radius, height along x
  };
  const Weapon weapons[] = {{Kind::Box, {0.08f, 0.7f, 0.08f}}, {Kind::Capsule, {0.05f, 0.6f, 0}}};
  const Weapon targets[] = {
      {Kind::Sphere, {0.1f, 0, 0}}, {Kind::Capsule, {0.06f, 0.45f, 0}}, {Kind::Box, {0.3f, 0.4f, 0.2f}}};
  for (const Weapon& w : weapons) {
    for (const Weapon& t : targets) {
      int entries = 0, misses = 0;
      for (int i = 0; i < 60; ++i) {
        const eng::Vec3 p0{uniform(-0.8f, 0.8f), uniform(-0.8f, 0.8f), uniform(-0.8f, 0.8f)};
        const eng::Vec3 p1{uniform(-0.8f, 0.8f), uniform(-0.8f, 0.8f), uniform(-0.8f, 0.8f)};
        const eng::Quat q0 = rotation();
        // The end rotation lies within 60° of the start's, so the weapon turns while it travels.
        const eng::Quat q1 = eng::Quat::AngleAxis(uniform(-60, 60), eng::Vec3::Right()) * q0;
        const eng::Quat qt = rotation();
        const eng::Vec3 pt{uniform(-0.1f, 0.1f), uniform(-0.1f, 0.1f), uniform(-0.1f, 0.1f)};

        BulletShape bw(w.kind, w.dims), bt(t.kind, t.dims);
        bt.object.setWorldTransform(ToBt(pt, qt));
        // Contact points may be reported while there is still a small gap, so the sign of the
        // distance decides; exactly 0 counts as touching.
        auto touching = [&](eng::Vec3 p, eng::Quat q) {
          bw.object.setWorldTransform(ToBt(p, q));
          MinDistance d;
          world.contactPairTest(&bw.object, &bt.object, d);
          return d.distance <= 0;
        };
        AnyHit cast;
        // Moves the weapon from the first pose to the second against a target that stands still,
        // with no penetration allowed.
        btCollisionWorld::objectQuerySingle(bw.shape.get(), ToBt(p0, q0), ToBt(p1, q1), &bt.object, bt.shape.get(),
                                            bt.object.getWorldTransform(), cast, 0);
        const bool before = touching(p0, q0);
        // An entry is due in the second step only if the weapon was clear at the start and then
        // either ends in contact or meets the target on the way. Contact at the start was already
        // entered in the first step.
        const bool expected = !before && (touching(p1, q1) || cast.hit);

        eng::Object* target = Make("Target", pt);
        target->SetRotation(qt);
        eng::Object* weapon = Make("Weapon", p0);
        weapon->SetRotation(q0);
        auto add = [](eng::Object* o, const Weapon& s) -> eng::Collider* {
          if (s.kind == Kind::Sphere) {
            auto* c = o->AddComponent<eng::SphereCollider>();
            c->radius = s.dims.x;
            return c;
          }
          if (s.kind == Kind::Capsule) {
            auto* c = o->AddComponent<eng::CapsuleCollider>();
            c->radius = s.dims.x;
            c->height = s.dims.y;
            // The reference capsule lies along x, so the engine's has to as well.
            c->direction = eng::CapsuleAxis::X;
            return c;
          }
          auto* c = o->AddComponent<eng::BoxCollider>();
          c->size = s.dims;
          return c;
        };
        add(target, t)->is_trigger = true;
        eng::Collider* blade = add(weapon, w);
        blade->is_trigger = true;
        blade->sweep = true;
        // Sets the start pose. Its entries are not looked at, which matches the exclusion of
        // weapons that touch from the beginning.
        Step();
        weapon->SetPosition(p1);
        weapon->SetRotation(q1);
        const bool entered = !Step().empty();
        EXPECT_EQ(entered, expected) << Name(w.kind) << " swept at " << Name(t.kind) << ", case " << i;
        (expected ? entries : misses)++;
        engine.DestroyNow(target);
        engine.DestroyNow(weapon);
        Step();
      }
      // Both outcomes came up, so the comparison says something.
      EXPECT_GT(entries, 5) << Name(w.kind) << " at " << Name(t.kind);
      // Each pairing has 60 cases, and more than five must go each way.
      EXPECT_GT(misses, 5) << Name(w.kind) << " at " << Name(t.kind);
    }
  }
}

TEST_F(TriggerPairs, NearABoxsCornerOrEdgeTriggersMeetItAsBulletsRoundedBox) {
  // Bullet rounds a box's corners and edges by its margin: a sphere or a
  // capsule a few millimetres into the exact corner may not touch it yet.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  const eng::Vec3 size{0.4f, 0.4f, 0.4f};
  BulletShape box(Kind::Box, size);
  box.object.setWorldTransform(ToBt({}, eng::Quat{}));
  const eng::Vec3 corner = size * 0.5f;
  const eng::Vec3 directions[] = {eng::Vec3{1, 1, 1}.Normalized(), eng::Vec3{1, 1, 0}.Normalized()};  // corner, edge
  int touching = 0, apart = 0;
  for (Kind kind : {Kind::Sphere, Kind::Capsule}) {
    for (const eng::Vec3& dir : directions) {
      // Negative depths leave a gap to the exact corner and positive ones reach past it. Whole
      // millimetres are exact in a float, so the loop takes 17 steps and ends on 8.
      for (float depth_mm = -8; depth_mm <= 8; depth_mm += 1) {
        const float radius = 0.1f;
        // Capsules lie across the diagonal, so their side faces the corner.
        const eng::Vec3 at = corner + dir * (radius - depth_mm * 1e-3f);
        const eng::Quat turn = eng::Quat::AngleAxis(90, eng::Vec3{dir.y, -dir.x, 0}.Normalized());
        BulletShape probe(kind, {radius, 0.5f, 0});
        probe.object.setWorldTransform(ToBt(at, turn));
        MinDistance d;
        // Bullet's answer is the expected one, so the depth at which contact begins is not written
        // down here. The box's margin is 0.01 m.
        world.contactPairTest(&probe.object, &box.object, d);
        const bool expected = d.distance <= 0;
        (expected ? touching : apart)++;

        eng::Object* target = Make("Box", {});
        target->AddComponent<eng::BoxCollider>()->size = size;
        eng::Object* o = Make("Probe", at);
        o->SetRotation(turn);
        eng::Collider* c;
        if (kind == Kind::Sphere) {
          auto* s = o->AddComponent<eng::SphereCollider>();
          s->radius = radius;
          c = s;
        } else {
          auto* s = o->AddComponent<eng::CapsuleCollider>();
          s->radius = radius;
          s->height = 0.5f;
          s->direction = eng::CapsuleAxis::X;
          c = s;
        }
        c->is_trigger = true;
        // The box is solid and the probe is the only trigger, so an entry of either side means
        // that the probe touched it.
        EXPECT_EQ(!Step().empty(), expected) << Name(kind) << " " << depth_mm << " mm into the exact "
                                             << (dir.z != 0 ? "corner" : "edge");
        engine.DestroyNow(target);
        engine.DestroyNow(o);
        Step();
      }
    }
  }
  // Each outcome must come up at least five times among the 68 probes, or the depths would not
  // straddle the point where contact begins.
  EXPECT_GT(touching, 4);
  EXPECT_GT(apart, 4);
}

TEST_F(TriggerPairs, EveryOverlappingPairIsFoundOnceAmongManySpreadOverTheGround) {
  constexpr int kFighters = 12;  // roots whose spheres ignore each other
  constexpr int kSpheres = 160;
  // Layers are drawn from 0 to 2, so some overlapping pairs must be left out for their layers
  // alone.
  physics.SetLayersCollide(1, 2, false);
  std::mt19937 random(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  struct Ball {
    eng::Object* object;
    eng::SphereCollider* collider;
    int root;  // -1: none
    eng::Vec3 position;
  };
  std::vector<eng::Object*> roots;
  for (int r = 0; r < kFighters; ++r) roots.push_back(engine.CreateObject("Root" + std::to_string(r)));
  std::vector<Ball> balls;
  for (int i = 0; i < kSpheres; ++i) {
    // Every third sphere hangs under one of the twelve roots, and several can share one; the
    // others have no parent.
    const int root = i % 3 == 0 ? static_cast<int>(random() % kFighters) : -1;
    eng::Object* o = Make("S" + std::to_string(i), {}, root >= 0 ? roots[root] : nullptr);
    auto* c = o->AddComponent<eng::SphereCollider>();
    // A few spheres wider than a fighter, two that span many.
    c->radius = i < 2 ? uniform(4, 6) : i < 20 ? uniform(0.8f, 2) : uniform(0.05f, 0.6f);
    // Three in four are triggers, and the rest are solid, so that both kinds of entry come up.
    c->is_trigger = i % 4 != 1;
    c->layer = static_cast<int>(random() % 3);
    c->ignore_own_hierarchy = root >= 0;
    balls.push_back({o, c, root, {}});
  }
  auto place = [&] {
    for (Ball& b : balls) {
      if (!b.object) continue;
      // Clear of tangency by a millimetre, so that rounding decides nothing.
      for (bool clear = false; !clear;) {
        b.position = {uniform(-12, 12), uniform(-1, 1), uniform(-12, 12)};
        clear = true;
        for (const Ball& o : balls) {
          if (&o == &b || o.object == nullptr) continue;
          const float d = (o.position - b.position).Length() - (o.collider->radius + b.collider->radius);
          if (std::fabs(d) < 1e-3f) clear = false;
        }
      }
      b.object->SetPosition(b.position);  // roots stay at the origin
    }
  };
  // The plain reference for the engine's pair search: layers first, then shared roots, then the
  // distance between centres against the sum of the radii.
  auto touching = [&](const Ball& a, const Ball& b) {
    if (!physics.LayersCollide(a.collider->layer, b.collider->layer)) return false;
    if (a.root >= 0 && a.root == b.root) return false;  // both ignore their own
    return (a.position - b.position).Length() <= a.collider->radius + b.collider->radius;
  };
  std::vector<std::vector<bool>> before(kSpheres, std::vector<bool>(kSpheres, false));
  // Goes over all ordered pairs, so one contact gives a line for each side. It also updates what
  // touched before, so it must run exactly once per round, after placing and beside a single step.
  auto expected_entries = [&] {
    Log expected;
    for (int i = 0; i < kSpheres; ++i) {
      for (int j = 0; j < kSpheres; ++j) {
        if (i == j || !balls[i].object || !balls[j].object) continue;
        const bool now = touching(balls[i], balls[j]);
        // A pair that still touches from the round before is no new entry, even if both spheres
        // have moved.
        if (now && !before[i][j]) {
          const bool trigger = balls[i].collider->is_trigger || balls[j].collider->is_trigger;
          expected.push_back(balls[i].object->Name() + (trigger ? " trigger " : " collision ") +
                             balls[j].object->Name());
        }
        before[i][j] = now;
      }
    }
    std::sort(expected.begin(), expected.end());
    return expected;
  };
  for (int round = 0; round < 3; ++round) {
    if (round == 2) {
      // Half of them go: the rest are grouped anew.
      for (int i = 0; i < kSpheres; i += 2) {
        engine.DestroyNow(balls[i].object);
        // The null pointer takes the sphere out of placing and of the expected entries. Its old
        // marks in before stay but are not read again.
        balls[i].object = nullptr;
      }
    }
    place();
    const Log expected = expected_entries();
    EXPECT_FALSE(expected.empty());
    // The whole sorted lists are compared, so a missing, extra or doubled line fails the round.
    EXPECT_EQ(Step(), expected) << "round " << round;
  }
}

TEST_F(TriggerPairs, AColliderWhoseBoxIsNotANumberMeetsNothingAndHidesNoOtherPair) {
  // A chain of spheres, each touching the next; a box whose scale turns NaN
  // (so does its centre) on top of it, once the pairs' order has been set up without it.
  std::vector<eng::Object*> chain;
  // The spheres have a radius of 0.5 m and stand 0.8 m apart, so neighbours overlap, while A and
  // C, 1.6 m apart, do not.
  for (int i = 0; i < 3; ++i) {
    chain.push_back(Make(std::string(1, static_cast<char>('A' + i)), {0.8f * static_cast<float>(i), 0, 0}));
    Shape(chain.back(), Kind::Sphere, 0.5f, /*trigger=*/true);
  }
  eng::Object* broken = Make("Broken", {20, 0, 0});
  Shape(broken, Kind::Box, 0.2f, /*trigger=*/true)->center = {0, 0.1f, 0};
  // The box is still whole and far off at x = 20, so this step sets up the pairs without it.
  EXPECT_EQ(Step(), (Log{"A trigger B", "B trigger A", "B trigger C", "C trigger B"}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  broken->SetPosition({1.2f, 0, 0});
  broken->SetLocalScale({nan, nan, nan});
  // At 2.4 m D reaches C, 0.8 m away, but not B, 1.6 m away.
  eng::Object* d = Make("D", {2.4f, 0, 0});
  Shape(d, Kind::Sphere, 0.5f, /*trigger=*/true);
  // Just D's contact is new. The broken box sits between B and C but gives no entry, and the
  // chain's own pairs are not entered a second time.
  EXPECT_EQ(Step(), (Log{"C trigger D", "D trigger C"}));
  EXPECT_EQ(Step(), Log{}) << "the chain's contacts went on through the step with the NaN box";
}

TEST_F(TriggerPairs, AColliderSortedInPastANotANumberBoxMeetsWhatItTouches) {
  // As above, but the newcomer lies left of the chain: its place in the sweep's
  // order is before everything the NaN box came after.
  std::vector<eng::Object*> chain;
  for (int i = 0; i < 3; ++i) {
    chain.push_back(Make(std::string(1, static_cast<char>('A' + i)), {0.8f * static_cast<float>(i), 0, 0}));
    Shape(chain.back(), Kind::Sphere, 0.5f, /*trigger=*/true);
  }
  eng::Object* broken = Make("Broken", {20, 0, 0});
  Shape(broken, Kind::Box, 0.2f, /*trigger=*/true);
  EXPECT_EQ(Step(), (Log{"A trigger B", "B trigger A", "B trigger C", "C trigger B"}));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  broken->SetLocalScale({nan, nan, nan});
  // 0.8 m left of A and 1.6 m from B, so A is the only sphere it touches.
  eng::Object* d = Make("D", {-0.8f, 0, 0});
  Shape(d, Kind::Sphere, 0.5f, /*trigger=*/true);
  EXPECT_EQ(Step(), (Log{"A trigger D", "D trigger A"}));
}

// The cases run in one world and depend on each other: each restores the layer pair it switched
// off. The second relies on that, since its move to layer 1 meets layer 2 only because the first
// case switched that pair back on.
TEST_F(TriggerPairs, ASolidThatComesToMeetATriggersLayerMeetsIt) {
  // Trigger T (layer 2) overlaps solid S, which overlaps solid X (layer 4)
  // only; S's layer meets no trigger's at first, so the trigger sweep passes
  // it over. Each change that lets S meet a trigger reaches it at the next step.
  enum class Change { PairSwitchedOn, LayerFieldSet, TurnedTrigger, TriggerAdded };
  const struct {
    const char* name;
    Change change;
    int s_layer, off_with;  // S's layer, and the layer it does not meet at first (besides X's none)
    Log after;
  } cases[] = {
      {"layer pair switched on", Change::PairSwitchedOn, 1, 2, {"S trigger T", "T trigger S"}},
      {"layer field set", Change::LayerFieldSet, 3, 2, {"S trigger T", "T trigger S"}},
      {"turned trigger", Change::TurnedTrigger, 1, 2, {"S trigger X", "X trigger S"}},
      {"trigger added", Change::TriggerAdded, 1, 2, {"S trigger U", "U trigger S"}},
  };
  for (const auto& c : cases) {
    physics.SetLayersCollide(c.s_layer, c.off_with, false);
    eng::Object* t = Make("T", {0, 0, 0});
    Shape(t, Kind::Sphere, 0.5f, /*trigger=*/true)->layer = 2;
    eng::Object* s = Make("S", {0.8f, 0, 0});
    eng::Collider* solid = Shape(s, Kind::Sphere, 0.5f, /*trigger=*/false);
    solid->layer = c.s_layer;
    eng::Object* x = Make("X", {1.6f, 0, 0});
    Shape(x, Kind::Sphere, 0.5f, /*trigger=*/false)->layer = 4;
    // S overlaps T as well, but their layers do not meet yet, so the two solids' collision is all
    // there is.
    EXPECT_EQ(Step(), (Log{"S collision X", "X collision S"})) << c.name;
    eng::Object* u = nullptr;
    switch (c.change) {
      case Change::PairSwitchedOn:
        physics.SetLayersCollide(c.s_layer, c.off_with, true);
        break;
      case Change::LayerFieldSet:
        solid->layer = 1;  // meets layer 2
        break;
      case Change::TurnedTrigger:
        solid->is_trigger = true;
        break;
      case Change::TriggerAdded:
        // U is 0.8 m above S and about 1.13 m from both T and X, more than the 1 m at which two of
        // these spheres touch.
        u = Make("U", {0.8f, 0.8f, 0});  // overlaps S only
        Shape(u, Kind::Sphere, 0.5f, /*trigger=*/true)->layer = 1;
        break;
    }
    EXPECT_EQ(Step(), c.after) << c.name;
    // u stays null in the cases that add no trigger, hence the check.
    for (eng::Object* o : {t, s, x, u})
      if (o) engine.DestroyNow(o);
    // Switches the pair on again for the cases that follow, which share this world.
    physics.SetLayersCollide(c.s_layer, c.off_with, true);
    Step();
  }
}

TEST_F(TriggerPairs, AColliderTurnedTriggerAndBackChangesItsKindAndItsQueries) {
  eng::Object* a = Make("A", {0, 0, 0});
  auto* ca = a->AddComponent<eng::SphereCollider>();
  ca->radius = 0.5f;
  eng::Object* b = Make("B", {0.8f, 0, 0});
  b->AddComponent<eng::SphereCollider>()->radius = 0.5f;
  EXPECT_EQ(Step(), (Log{"A collision B", "B collision A"}));
  eng::RaycastHit hit;
  // The ray runs along x and meets A's surface at -0.5 before B's at 0.3, so A is the nearest hit
  // while it is solid.
  ASSERT_TRUE(physics.Raycast({-3, 0, 0}, {1, 0, 0}, 10, hit));
  EXPECT_EQ(hit.collider, ca);

  ca->is_trigger = true;
  // The two spheres never parted, yet the change of kind is reported as a new entry on both sides.
  EXPECT_EQ(Step(), (Log{"A trigger B", "B trigger A"}));
  ASSERT_TRUE(physics.Raycast({-3, 0, 0}, {1, 0, 0}, 10, hit));
  EXPECT_EQ(hit.collider->Owner(), b) << "a trigger is passed unless asked for";
  ASSERT_TRUE(physics.Raycast({-3, 0, 0}, {1, 0, 0}, 10, hit, eng::kAllLayers, /*hit_triggers=*/true));
  EXPECT_EQ(hit.collider, ca);
  std::vector<eng::Collider*> found;
  // This sphere spans x from -0.8 to -0.4, so it reaches A but not B. Unlike the ray cast, the
  // overlap finds triggers without being asked to.
  physics.OverlapSphere({-0.6f, 0, 0}, 0.2f, found);
  EXPECT_EQ(found, std::vector<eng::Collider*>{ca});

  ca->is_trigger = false;
  EXPECT_EQ(Step(), (Log{"A collision B", "B collision A"}));
  // With triggers left out A is still found, so the queries treat it as solid again.
  physics.OverlapSphere({-0.6f, 0, 0}, 0.2f, found, eng::kAllLayers, /*hit_triggers=*/false);
  EXPECT_EQ(found, std::vector<eng::Collider*>{ca});
  // The contact simply goes on, so the change back is reported once and not at every step.
  EXPECT_EQ(Step(), Log{});
}

}  // namespace
