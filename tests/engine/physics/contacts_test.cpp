// Contact entries: once per pair of objects, narrow phase only, sweeps, layers,
// liveness during delivery; bounds and queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace {

using Log = std::vector<std::string>;

// Records every entry as "<own object> <kind> <other object>".
class Recorder : public eng::Component, public eng::ContactReceiver {
 public:
  explicit Recorder(Log* log) : log_(log) {}
  void OnTriggerEntered(eng::Collider& other) override { Note("trigger", other); }
  void OnCollisionEntered(eng::Collider& other) override { Note("collision", other); }
  std::function<void(eng::Collider& other)> on_entry;

 private:
  void Note(const char* kind, eng::Collider& other) {
    log_->push_back(Owner()->Name() + " " + kind + " " + other.Owner()->Name());
    if (on_entry) on_entry(other);
  }
  Log* log_;
};

class Contacts : public ::testing::Test {
 protected:
  Log log;  // outlives the engine
  eng::Engine engine;
  eng::PhysicsWorld& physics = eng::PhysicsWorld::Of(engine);

  eng::Object* Make(const std::string& name, eng::Vec3 position, eng::Object* parent = nullptr) {
    eng::Object* o = engine.CreateObject(name, parent);
    o->SetPosition(position);
    o->AddComponent<Recorder>(&log);
    return o;
  }
  eng::SphereCollider* Sphere(eng::Object* o, float radius, bool trigger = false) {
    auto* c = o->AddComponent<eng::SphereCollider>();
    c->radius = radius;
    c->is_trigger = trigger;
    return c;
  }
  eng::BoxCollider* Box(eng::Object* o, eng::Vec3 size, bool trigger = false) {
    auto* c = o->AddComponent<eng::BoxCollider>();
    c->size = size;
    c->is_trigger = trigger;
    return c;
  }
  // One frame of one physics step; returns the entries it raised.
  Log Step() {
    log.clear();
    engine.RunFrame(eng::Clock::kPhysicsStep_s);
    return log;
  }
};

TEST_F(Contacts, TriggerEntersOncePerPairOfObjectsAndAgainAfterLeaving) {
  eng::Object* zone = Make("Zone", {0, 0, 0});
  Sphere(zone, 1.0f, /*trigger=*/true);
  eng::Object* crate = Make("Crate", {-3, 0, 0});
  Box(crate, {0.5f, 0.5f, 0.5f});
  Sphere(crate, 0.3f);  // two shapes on one object: still one pair

  const Log entry = {"Zone trigger Crate", "Crate trigger Zone"};
  struct Frame {
    float x;
    bool enters;
  };
  const Frame path[] = {{-3, false}, {-2, false}, {-1, true}, {-0.5f, false}, {0, false}, {0.5f, false},
                        {1, false},  {2, false},  {3, false}, {2, false},     {1, true},  {0, false}};
  for (const Frame& f : path) {
    crate->SetPosition({f.x, 0, 0});
    EXPECT_EQ(Step(), f.enters ? entry : Log{}) << "at x = " << f.x;
  }
}

// Two boxes turned 45° about y, one along the other's diagonal: at a gap of
// about 0.1 m their bounding boxes overlap but the boxes do not touch.
TEST_F(Contacts, OnlyNarrowPhaseContactCounts) {
  struct Case {
    float offset;  // along x and z
    bool trigger;
    Log expected;
  };
  const Case cases[] = {
      {0.78f, false, {}},
      {0.78f, true, {}},
      {0.68f, false, {"A collision B", "B collision A"}},
      {0.68f, true, {"A trigger B", "B trigger A"}},
  };
  for (const Case& c : cases) {
    eng::Object* a = Make("A", {0, 0, 0});
    eng::Object* b = Make("B", {c.offset, 0, c.offset});
    a->SetRotation(eng::Quat::AngleAxis(45, eng::Vec3::Up()));
    b->SetRotation(eng::Quat::AngleAxis(45, eng::Vec3::Up()));
    eng::BoxCollider* ca = Box(a, eng::Vec3::One(), c.trigger);
    eng::BoxCollider* cb = Box(b, eng::Vec3::One());
    ASSERT_TRUE(ca->WorldBounds().Intersects(cb->WorldBounds()));
    EXPECT_EQ(Step(), c.expected) << "offset " << c.offset << (c.trigger ? " trigger" : " solid");
    engine.DestroyNow(a);
    engine.DestroyNow(b);
  }
}

// Two solids keep their contact points while neither moves; a move of either
// (their boxes still overlapping, the shapes apart) takes them anew, so that
// touching again is a new entry.
TEST_F(Contacts, SolidsThatMoveApartWithinTheirBoxesEnterAgain) {
  struct Frame {
    float x;  // of B along the diagonal
    bool enters;
  };
  const Frame path[] = {{0.6f, true}, {0.6f, false}, {0.85f, false}, {0.85f, false}, {0.6f, true}, {0.85f, false},
                        {0.6f, true}};
  for (bool move_b : {true, false}) {
    eng::Object* a = Make("A", {0, 0, 0});
    eng::Object* b = Make("B", {0.6f, 0.6f, 0});
    Sphere(a, 0.5f);
    Sphere(b, 0.5f);
    for (const Frame& f : path) {
      // Either side moves: B to its spot, or A the other way.
      if (move_b) {
        b->SetPosition({f.x, f.x, 0});
      } else {
        a->SetPosition({0.6f - f.x, 0.6f - f.x, 0});
      }
      const Log expected = f.enters ? Log{"A collision B", "B collision A"} : Log{};
      EXPECT_EQ(Step(), expected) << "at " << f.x << (move_b ? ", B moving" : ", A moving");
    }
    engine.DestroyNow(a);
    engine.DestroyNow(b);
  }
}

// A small fast sphere crosses a 5 cm plate within one step; a blade on a pivot
// turns 90° through a plate standing in its arc within one step.
TEST_F(Contacts, SweptCollidersCatchWhatTheyPassBetweenSteps) {
  struct Case {
    const char* name;
    bool rotating;
    bool sweep;
    Log expected;
  };
  const Case cases[] = {
      {"fast sphere, swept", false, true, {"Plate trigger Weapon", "Weapon trigger Plate"}},
      {"fast sphere, not swept", false, false, {}},
      {"turning blade, swept", true, true, {"Plate trigger Weapon", "Weapon trigger Plate"}},
      {"turning blade, not swept", true, false, {}},
  };
  for (const Case& c : cases) {
    eng::Object* plate = Make("Plate", {0, 0, 0});
    eng::Object* pivot = engine.CreateObject("Pivot");
    eng::Object* weapon = Make("Weapon", {0, 0, 0}, pivot);
    eng::Collider* blade = nullptr;
    if (!c.rotating) {
      Box(plate, {2, 2, 0.05f}, /*trigger=*/true);
      weapon->SetPosition({0, 0, -1});
      blade = Sphere(weapon, 0.05f);
    } else {
      // The plate lies along the 45° line between the blade's start (+x) and end (-z).
      plate->SetRotation(eng::Quat::AngleAxis(45, eng::Vec3::Up()));
      plate->SetPosition({0.42f, 0, -0.42f});
      Box(plate, {1.0f, 0.5f, 0.02f}, /*trigger=*/true);
      weapon->SetLocalPosition({0.6f, 0, 0});
      auto* capsule = weapon->AddComponent<eng::CapsuleCollider>();
      capsule->radius = 0.03f;
      capsule->height = 0.8f;
      capsule->direction = eng::CapsuleAxis::X;
      blade = capsule;
    }
    blade->sweep = c.sweep;
    EXPECT_EQ(Step(), Log{}) << c.name << ": start";
    if (!c.rotating) {
      weapon->SetPosition({0, 0, 1});
    } else {
      pivot->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));
    }
    EXPECT_EQ(Step(), c.expected) << c.name;
    EXPECT_EQ(Step(), Log{}) << c.name << ": after";
    engine.DestroyNow(plate);
    engine.DestroyNow(pivot);
  }
}

// A blade that turns about its own centre sweeps what lies between its two
// poses, also right after a step in which it moved so far that its turn did
// not matter.
TEST_F(Contacts, ABladeTurningInPlaceSweepsAfterAFastMove) {
  eng::Object* plate = Make("Plate", {0.25f, 0, -0.25f});
  Box(plate, {0.1f, 0.1f, 0.1f}, /*trigger=*/true);
  eng::Object* blade = Make("Blade", {0, 0, 5});
  auto* capsule = blade->AddComponent<eng::CapsuleCollider>();
  capsule->radius = 0.03f;
  capsule->height = 0.8f;
  capsule->direction = eng::CapsuleAxis::X;
  capsule->sweep = true;
  EXPECT_EQ(Step(), Log{});
  blade->SetPosition({0, 0, 5.01f});  // a nudge: its turn is looked at
  EXPECT_EQ(Step(), Log{});
  // In from +z, turning to lie along z: it never comes near the plate.
  blade->SetPosition({0, 0, 0});
  blade->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));
  EXPECT_EQ(Step(), Log{});
  // Back to lie along x: half-way it crosses the plate.
  blade->SetRotation(eng::Quat{});
  EXPECT_EQ(Step(), (Log{"Plate trigger Blade", "Blade trigger Plate"}));
}

TEST_F(Contacts, LayersThatDoNotMeetRaiseNothing) {
  struct Case {
    const char* name;
    int layer_a, layer_b;
    bool pair_off;
    bool swept;  // a fast sphere crossing a plate instead of two overlapping spheres
    bool enters;
  };
  const Case cases[] = {
      {"default matrix", 1, 2, false, false, true}, {"pair off", 1, 2, true, false, false},
      {"own layer off", 3, 3, true, false, false},  {"pair off, swept", 1, 2, true, true, false},
      {"pair on, swept", 1, 2, false, true, true},
  };
  for (const Case& c : cases) {
    physics.SetLayersCollide(c.layer_a, c.layer_b, !c.pair_off);
    eng::Object* a = Make("A", {0, 0, 0});
    eng::Object* b = Make("B", c.swept ? eng::Vec3{0, 0, -1} : eng::Vec3{0.5f, 0, 0});
    eng::Collider* ca = c.swept ? static_cast<eng::Collider*>(Box(a, {2, 2, 0.05f})) : Sphere(a, 0.5f);
    eng::Collider* cb = Sphere(b, c.swept ? 0.05f : 0.5f);
    ca->layer = c.layer_a;
    cb->layer = c.layer_b;
    cb->sweep = c.swept;
    Log first = Step();
    if (c.swept) {
      EXPECT_EQ(first, Log{}) << c.name;
      b->SetPosition({0, 0, 1});
      first = Step();
    }
    EXPECT_EQ(first, c.enters ? (Log{"A collision B", "B collision A"}) : Log{}) << c.name;
    EXPECT_EQ(physics.LayersCollide(c.layer_a, c.layer_b), !c.pair_off);
    physics.SetLayersCollide(c.layer_a, c.layer_b, true);
    engine.DestroyNow(a);
    engine.DestroyNow(b);
  }
}

TEST_F(Contacts, OwnHierarchyIsIgnoredOnlyWhenBothSidesAskForIt) {
  struct Case {
    const char* what;
    bool same_root, fist_ignores, arm_ignores, enters;
  } cases[] = {
      {"own fist on own arm, both ignoring", true, true, true, false},
      {"own fist on own arm, one ignoring", true, true, false, true},
      {"another's fist, both ignoring", false, true, true, true},
  };
  for (const auto& c : cases) {
    eng::Object* body = engine.CreateObject("Body");
    eng::Object* other = engine.CreateObject("Other");
    eng::Object* arm = Make("Arm", {0, 0, 0}, body);
    eng::Object* fist = Make("Fist", {0.2f, 0, 0}, c.same_root ? body : other);
    Sphere(arm, 0.3f, /*trigger=*/true)->ignore_own_hierarchy = c.arm_ignores;
    Sphere(fist, 0.1f, /*trigger=*/true)->ignore_own_hierarchy = c.fist_ignores;
    EXPECT_EQ(!Step().empty(), c.enters) << c.what;
    engine.DestroyNow(body);
    engine.DestroyNow(other);
    Step();
  }
}

// A fist handed to another hierarchy (itself or its hand) meets its former
// owner's arm at the next step.
TEST_F(Contacts, ColliderMovedToAnotherHierarchyMeetsItsOwnAgain) {
  for (bool move_hand : {false, true}) {
    eng::Object* body = engine.CreateObject("Body");
    eng::Object* other = engine.CreateObject("Other");
    eng::Object* arm = Make("Arm", {0, 0, 0}, body);
    eng::Object* hand = engine.CreateObject("Hand", body);
    eng::Object* fist = Make("Fist", {0.2f, 0, 0}, hand);
    Sphere(arm, 0.3f, /*trigger=*/true)->ignore_own_hierarchy = true;
    Sphere(fist, 0.1f, /*trigger=*/true)->ignore_own_hierarchy = true;
    EXPECT_EQ(Step(), Log{}) << move_hand;
    (move_hand ? hand : fist)->SetParent(other);
    EXPECT_EQ(Step(), (Log{"Arm trigger Fist", "Fist trigger Arm"})) << move_hand;
    engine.DestroyNow(body);
    engine.DestroyNow(other);
    Step();
  }
}

TEST_F(Contacts, SwitchedOffCollidersEndTheirPairs) {
  struct Case {
    const char* name;
    std::function<void(eng::Object*, eng::Collider*, bool on)> switch_;
  };
  const Case cases[] = {
      {"collider disabled", [](eng::Object*, eng::Collider* c, bool on) { c->SetEnabled(on); }},
      {"object inactive", [](eng::Object* o, eng::Collider*, bool on) { o->SetActive(on); }},
  };
  const Log entry = {"A trigger B", "B trigger A"};
  for (const Case& c : cases) {
    eng::Object* a = Make("A", {0, 0, 0});
    eng::Object* b = Make("B", {0.5f, 0, 0});
    Sphere(a, 0.5f, /*trigger=*/true);
    eng::Collider* cb = Sphere(b, 0.5f);
    EXPECT_EQ(Step(), entry) << c.name;
    c.switch_(b, cb, false);
    EXPECT_EQ(Step(), Log{}) << c.name;
    EXPECT_EQ(physics.ColliderCount(), 1u) << c.name;
    c.switch_(b, cb, true);
    EXPECT_EQ(Step(), entry) << c.name << ": back on is a new entry";
    engine.DestroyNow(a);
    engine.DestroyNow(b);
  }
}

// A touches B and C, and B touches C, all in one step: entries (A,B), (A,C),
// (B,C) in that order. The first call to A's receiver acts; later deliveries
// involving what it removed must not happen (and must not touch freed memory).
TEST_F(Contacts, CallbacksMayDestroyOrDisableWhatIsBeingDelivered) {
  struct Case {
    const char* name;
    std::function<void(eng::Engine&, eng::Object* self, eng::Collider& other)> act;
    Log expected;
  };
  const Case cases[] = {
      {"destroy other object",
       [](eng::Engine& e, eng::Object*, eng::Collider& other) { e.DestroyNow(other.Owner()); },
       {"A trigger B", "A trigger C", "C trigger A"}},
      {"destroy other collider",
       [](eng::Engine& e, eng::Object*, eng::Collider& other) { e.DestroyNow(&other); },
       {"A trigger B", "A trigger C", "C trigger A"}},
      {"disable other collider",
       [](eng::Engine&, eng::Object*, eng::Collider& other) { other.SetEnabled(false); },
       {"A trigger B", "A trigger C", "C trigger A"}},
      {"destroy own object",
       [](eng::Engine& e, eng::Object* self, eng::Collider&) { e.DestroyNow(self); },
       {"A trigger B", "B collision C", "C collision B"}},
  };
  for (const Case& c : cases) {
    eng::Object* a = Make("A", {0, 0, 0});
    eng::Object* b = Make("B", {0.6f, 0, 0});
    eng::Object* cc = Make("C", {0.3f, 0.5f, 0});
    Sphere(a, 0.5f, /*trigger=*/true);
    Sphere(b, 0.5f);
    Sphere(cc, 0.5f);
    bool acted = false;
    a->GetComponent<Recorder>()->on_entry = [&, a](eng::Collider& other) {
      if (acted) return;
      acted = true;
      c.act(engine, a, other);
    };
    const eng::Ref<eng::Object> objects[] = {a, b, cc};
    EXPECT_EQ(Step(), c.expected) << c.name;
    EXPECT_EQ(Step(), Log{}) << c.name;
    for (const auto& o : objects) engine.DestroyNow(o.Get());
    Step();
  }
}

TEST_F(Contacts, CollidersFollowTheirObjectsScale) {
  eng::Object* parent = engine.CreateObject("Parent");
  parent->SetLocalScale({2, 2, 2});
  eng::Object* a = Make("A", {0, 0, 0}, parent);
  eng::Object* b = Make("B", {1.4f, 0, 0});
  Sphere(a, 0.5f);  // radius 1 at this scale
  Sphere(b, 0.5f);
  EXPECT_EQ(Step(), (Log{"A collision B", "B collision A"}));
  parent->SetLocalScale({1, 1, 1});
  EXPECT_EQ(Step(), Log{});
  parent->SetLocalScale({2, 2, 2});
  EXPECT_EQ(Step(), (Log{"A collision B", "B collision A"}));
}

// A collider takes its fields and its object's pose again at every step,
// however long it stood still before: each change below brings A into B.
TEST_F(Contacts, ChangesBetweenStepsTakeEffectAtTheNext) {
  struct Case {
    const char* name;
    std::function<eng::Collider*(eng::Object*)> make;  // A's collider, apart from B at first
    std::function<void(eng::Object*, eng::Collider*)> change;
  };
  const Case cases[] = {
      {"sphere radius grows", [this](eng::Object* o) { return Sphere(o, 0.5f); },
       [](eng::Object*, eng::Collider* c) { static_cast<eng::SphereCollider*>(c)->radius = 1.2f; }},
      // Turning as it grows: a sphere keeps its extent over turns, not over a new size.
      {"turning sphere's object grows", [this](eng::Object* o) { return Sphere(o, 0.5f); },
       [](eng::Object* o, eng::Collider*) {
         o->SetRotation(eng::Quat::AngleAxis(40, eng::Vec3::Up()));
         o->SetLocalScale({2.4f, 2.4f, 2.4f});
       }},
      {"box grows along x", [this](eng::Object* o) { return Box(o, {1, 1, 1}); },
       [](eng::Object*, eng::Collider* c) { static_cast<eng::BoxCollider*>(c)->size = {2.4f, 1, 1}; }},
      // Turned so that its own y (z) lies along x.
      {"box grows along y",
       [this](eng::Object* o) {
         o->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Forward()));
         return Box(o, {1, 1, 1});
       },
       [](eng::Object*, eng::Collider* c) { static_cast<eng::BoxCollider*>(c)->size = {1, 2.4f, 1}; }},
      {"box grows along z",
       [this](eng::Object* o) {
         o->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));
         return Box(o, {1, 1, 1});
       },
       [](eng::Object*, eng::Collider* c) { static_cast<eng::BoxCollider*>(c)->size = {1, 1, 2.4f}; }},
      // Below B, standing upright: taller, it reaches up to it.
      {"mover grows taller",
       [](eng::Object* o) {
         o->SetPosition({1.5f, -2, 0});
         auto* c = o->AddComponent<eng::CharacterMover>();
         c->radius = 0.3f;
         c->height = 1;
         return c;
       },
       [](eng::Object*, eng::Collider* c) { static_cast<eng::CharacterMover*>(c)->height = 4; }},
      {"capsule turns from y to x",
       [](eng::Object* o) {
         auto* c = o->AddComponent<eng::CapsuleCollider>();
         c->radius = 0.2f;
         c->height = 3;
         return c;
       },
       [](eng::Object*, eng::Collider* c) { static_cast<eng::CapsuleCollider*>(c)->direction = eng::CapsuleAxis::X; }},
      {"centre moves", [this](eng::Object* o) { return Sphere(o, 0.5f); },
       [](eng::Object*, eng::Collider* c) { c->center = {0.6f, 0, 0}; }},
      // Turned a quarter about y, the centre (0, 0, 1) lies at +x: moved
      // without turning, the shape keeps that offset.
      {"turned object moves",
       [this](eng::Object* o) {
         o->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));
         eng::Collider* c = Sphere(o, 0.5f);
         c->center = {0, 0, 1};
         o->SetPosition({-1, 0, 0});
         return c;
       },
       [](eng::Object* o, eng::Collider*) { o->SetPosition({-0.4f, 0, 0}); }},
      // A tall box laid on its side reaches along x: its box is taken anew.
      {"box turns", [this](eng::Object* o) { return Box(o, {0.2f, 2.4f, 0.2f}); },
       [](eng::Object* o, eng::Collider*) { o->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Forward())); }},
      // Laid on its side first, then moved: its box keeps the turned extent.
      {"turned box moves",
       [this](eng::Object* o) {
         o->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Forward()));
         return Box(o, {2.4f, 0.2f, 0.2f});
       },
       [](eng::Object* o, eng::Collider*) { o->SetPosition({0.9f, 0, 0}); }},
  };
  for (const Case& c : cases) {
    eng::Object* a = Make("A", {0, 0, 0});
    eng::Object* b = Make("B", {1.5f, 0, 0});
    eng::Collider* collider = c.make(a);
    Sphere(b, 0.5f, true);
    EXPECT_EQ(Step(), Log{}) << c.name;
    EXPECT_EQ(Step(), Log{}) << c.name;  // standing still
    c.change(a, collider);
    EXPECT_EQ(Step(), (Log{"A trigger B", "B trigger A"})) << c.name;
    engine.DestroyNow(a);
    engine.DestroyNow(b);
  }
}

// Field values as a data file may bring them: logged once, replaced by usable ones.
TEST_F(Contacts, BadFieldValuesAreLoggedOnceAndReplaced) {
  eng::LogCapture logs;
  eng::Object* a = Make("A", {0, 0, 0});
  eng::Object* b = Make("B", {0.3f, 0, 0});
  eng::Object* c = Make("C", {0, 0, 0.3f});
  Sphere(a, 0.5f)->layer = 40;     // taken as layer 0
  Box(b, {std::nanf(""), -1, 1});  // edges clamped to 1 mm, still at B
  auto* capsule = c->AddComponent<eng::CapsuleCollider>();
  capsule->radius = 0.1f;
  capsule->direction = static_cast<eng::CapsuleAxis>(7);  // taken as Y
  Log first = Step();
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (Log{"A collision B", "A collision C", "B collision A", "C collision A"}));
  Step();
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 2u);
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "layer 40 is not 0..31"));
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "direction 7 is not X, Y or Z"));
}

TEST(Bounds, WorldBoundsFollowRotationScaleAndCenter) {
  eng::Engine engine;
  struct Case {
    const char* name;
    std::function<eng::Collider*(eng::Object*)> make;
    eng::Quat rotation;
    eng::Vec3 scale;
    eng::Bounds expected;
  };
  const Case cases[] = {
      {"box, turned 90° about y, scaled",
       [](eng::Object* o) {
         auto* c = o->AddComponent<eng::BoxCollider>();
         c->size = {2, 1, 1};
         c->center = {1, 0, 0};
         return c;
       },
       eng::Quat::AngleAxis(90, eng::Vec3::Up()),
       {2, 2, 2},
       {{9, 4, -4}, {11, 6, 0}}},
      {"sphere, uneven scale takes the largest axis",
       [](eng::Object* o) {
         auto* c = o->AddComponent<eng::SphereCollider>();
         c->radius = 0.5f;
         return c;
       },
       eng::Quat::Identity(),
       {1, 3, 1},
       {{8.5f, 3.5f, -1.5f}, {11.5f, 6.5f, 1.5f}}},
      {"capsule along x, turned 90° about z",
       [](eng::Object* o) {
         auto* c = o->AddComponent<eng::CapsuleCollider>();
         c->radius = 0.5f;
         c->height = 3;
         c->direction = eng::CapsuleAxis::X;
         return c;
       },
       eng::Quat::AngleAxis(90, eng::Vec3::Forward()),
       {1, 1, 1},
       {{9.5f, 3.5f, -0.5f}, {10.5f, 6.5f, 0.5f}}},
  };
  for (const Case& c : cases) {
    eng::Object* o = engine.CreateObject("O");
    o->SetPosition({10, 5, 0});
    o->SetRotation(c.rotation);
    o->SetLocalScale(c.scale);
    eng::Bounds b = c.make(o)->WorldBounds();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((&b.min.x)[i], (&c.expected.min.x)[i], 1e-4f) << c.name << " min " << i;
      EXPECT_NEAR((&b.max.x)[i], (&c.expected.max.x)[i], 1e-4f) << c.name << " max " << i;
    }
    engine.DestroyNow(o);
  }
}

TEST(Bounds, ClosestPointClampsToTheBox) {
  const eng::Bounds b{{-1, 0, -1}, {1, 2, 1}};
  struct Case {
    eng::Vec3 p, expected;
  };
  const Case cases[] = {
      {{0, 1, 0}, {0, 1, 0}},     // inside: itself
      {{5, 1, 0}, {1, 1, 0}},     // beside a face
      {{-3, -4, 7}, {-1, 0, 1}},  // beyond a corner
      {{0.5f, 9, -0.5f}, {0.5f, 2, -0.5f}},
  };
  for (const Case& c : cases) EXPECT_EQ(b.ClosestPoint(c.p), c.expected);
}

TEST_F(Contacts, QueriesSeeShapesNotBoundingBoxes) {
  eng::Object* near_wall = Make("Near", {0, 0, 3});
  Box(near_wall, {2, 2, 0.2f});
  eng::Object* zone = Make("Zone", {0, 0, 1.5f});
  Sphere(zone, 0.5f, /*trigger=*/true);
  eng::Object* far_wall = Make("Far", {0, 0, 6});
  Box(far_wall, {2, 2, 0.2f})->layer = 4;
  Step();

  eng::RaycastHit hit;
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, 10, hit));
  EXPECT_EQ(hit.collider->Owner(), near_wall);
  EXPECT_NEAR(hit.distance_m, 2.9f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, 10, hit, eng::kAllLayers, /*hit_triggers=*/true));
  EXPECT_EQ(hit.collider->Owner(), zone);
  ASSERT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}, 10, hit, eng::LayerBit(4)));
  EXPECT_EQ(hit.collider->Owner(), far_wall);
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, 2.5f, hit));

  std::vector<eng::Collider*> found;
  physics.OverlapSphere({0, 0, 2.3f}, 0.5f, found);  // touches the zone, 0.1 m short of the wall's face
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->Owner(), zone);
  physics.OverlapSphere({0, 0, 2.3f}, 0.5f, found, eng::kAllLayers, /*hit_triggers=*/false);
  EXPECT_TRUE(found.empty());
  physics.OverlapSphere({1.3f, 1.3f, 2.6f}, 0.45f, found);  // beside the wall's corner, inside its bounding box
  EXPECT_TRUE(found.empty());
}

}  // namespace
