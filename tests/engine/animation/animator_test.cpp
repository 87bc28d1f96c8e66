// Animator: parameter-driven states, plays-to-end and interrupting states,
// blends, cross-fades, clip events and their delivery, paused time, and bad files.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <utility>

#include "engine/animation/animation.h"
#include "engine/animation/internal/blend2d.h"
#include "engine/animation/internal/controller.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/message.h"

namespace {

namespace fs = std::filesystem;

constexpr float kDt = 1.0f / 64;  // exact in binary, so clip times add up exactly

// Counts the clip events it has operations for.
class EventCounter : public eng::Component {
 public:
  std::map<std::string, int> calls;
  bool destroy_owner_on_attack_finish = false;
  void AttackFinish() {
    ++calls["AttackFinish"];
    if (destroy_owner_on_attack_finish) GetEngine().DestroyNow(Owner());
  }
  void HitFinish() { ++calls["HitFinish"]; }
  void TickStart() { ++calls["TickStart"]; }
  void Tick9() { ++calls["Tick9"]; }
};

// Has a method of an event's name, but no registered operation.
class Bystander : public eng::Component {
 public:
  int calls = 0;
  void AttackFinish() { ++calls; }
};

void RegisterOnce() {
  static const bool done = [] {
    eng::RegisterAnimationTypes();
    eng::RegisterOperation<EventCounter>("AttackFinish", &EventCounter::AttackFinish);
    eng::RegisterOperation<EventCounter>("HitFinish", &EventCounter::HitFinish);
    eng::RegisterOperation<EventCounter>("TickStart", &EventCounter::TickStart);
    eng::RegisterOperation<EventCounter>("Tick9", &EventCounter::Tick9);
    return true;
  }();
  (void)done;
}

eng::EngineConfig TestAssets() {
  eng::EngineConfig c;
  c.assets_dir = BRAWLER_SOURCE_DIR "/tests/engine/animation/data";
  return c;
}

// Degrees between a bone's local rotation and Euler(pitch, yaw, roll).
float AngleTo(const eng::Object* bone, float pitch, float yaw, float roll) {
  return eng::AngleBetween_deg(bone->LocalRotation(), eng::Quat::Euler(pitch, yaw, roll));
}

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() : engine(TestAssets()) { RegisterOnce(); }

  // Puppet / Body / ArmR with an Animator on the test controller.
  eng::Animator* MakePuppet(const std::string& name = "Puppet") {
    eng::Object* root = engine.CreateObject(name);
    eng::Object* body = engine.CreateObject("Body", root);
    engine.CreateObject("ArmR", body);
    return root->AddComponent<eng::Animator>("Anim/TestPuppet");
  }
  static eng::Object* Body(eng::Animator* a) { return a->Owner()->FindChild("Body"); }
  static eng::Object* Arm(eng::Animator* a) { return a->Owner()->FindChild("Body/ArmR"); }
  void Frames(int n, float dt_s = kDt) {
    for (int i = 0; i < n; ++i) engine.RunFrame(dt_s);
  }

  eng::Engine engine;
};

// --- states ----------------------------------------------------------------------

struct Step {
  std::vector<std::pair<const char*, int>> set;  // integer parameters set before the frames
  int frames;
  const char* state;  // expected after the frames
  const char* clip;   // expected; nullptr: not checked
};
struct TransitionCase {
  const char* name;
  std::vector<Step> steps;
};

TEST_F(AnimatorTest, ParameterDrivenTransitions) {
  const TransitionCase cases[] = {
      {"idle and walk follow State",
       {{{}, 1, "Idle", "Anim/TestPuppet/Idle"}, {{{"State", 2}}, 1, "Walk", nullptr}, {{{"State", 1}}, 1, "Idle", nullptr}}},
      {"AttackInt chooses the attack clip", {{{{"AttackInt", 3}, {"State", 20}}, 1, "Attack", "Attack3"}}},
      // 0.5 s = 32 frames: the attack ends in frame 32 and only then goes to Walk.
      {"an attack plays to its end although State goes back to Walk",
       {{{{"State", 20}}, 1, "Attack", "Attack0"}, {{{"State", 2}}, 30, "Attack", "Attack0"}, {{}, 1, "Walk", nullptr}}},
      {"a new AttackInt does not restart the attack; the next attack uses it",
       {{{{"State", 20}}, 1, "Attack", "Attack0"},
        {{{"AttackInt", 2}}, 30, "Attack", "Attack0"},
        {{}, 1, "Attack", "Attack2"}}},
      {"a hit interrupts an attack", {{{{"State", 20}}, 5, "Attack", nullptr}, {{{"State", 18}}, 1, "Hit", nullptr}}},
      {"an attack waits for a hit to end (0.25 s)",
       {{{{"State", 18}}, 1, "Hit", nullptr}, {{{"State", 20}}, 14, "Hit", nullptr}, {{}, 1, "Attack", nullptr}}},
      {"death interrupts a hit", {{{{"State", 18}}, 1, "Hit", nullptr}, {{{"State", 19}}, 1, "Death", nullptr}}},
      {"a value without a state keeps the state", {{{{"State", 2}}, 1, "Walk", nullptr}, {{{"State", 7}}, 3, "Walk", nullptr}}},
  };
  for (const TransitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Animator* a = MakePuppet();
    int frame = 0;
    for (const Step& s : c.steps) {
      for (const auto& [name, value] : s.set) a->SetInteger(name, value);
      Frames(s.frames);
      frame += s.frames;
      EXPECT_EQ(a->CurrentStateName(), s.state) << "after frame " << frame;
      if (s.clip) {
        EXPECT_EQ(a->CurrentClipName(), s.clip) << "after frame " << frame;
      }
    }
    engine.DestroyNow(a->Owner());
  }
}

TEST_F(AnimatorTest, DeathHoldsItsLastPose) {
  eng::Animator* a = MakePuppet();
  a->SetInteger("State", 19);
  Frames(13);  // 0.203 s of 0.4: on the way
  EXPECT_NEAR(AngleTo(Arm(a), 45.7f, 0, 0), 0, 0.5f);
  Frames(64);
  EXPECT_EQ(a->CurrentStateName(), "Death");
  EXPECT_FLOAT_EQ(a->ClipTime_s(), 0.4f);
  EXPECT_NEAR(AngleTo(Arm(a), 90, 0, 0), 0, 0.01f);
}

TEST_F(AnimatorTest, CrossFadeGoesFromThePoseAtTheSwitch) {
  eng::Animator* a = MakePuppet();
  Frames(2);
  a->SetInteger("State", 3);  // Pose: ArmR pitch 90, entered over 0.25 s = 16 frames
  Frames(8);
  EXPECT_TRUE(a->InCrossFade());
  EXPECT_NEAR(AngleTo(Arm(a), 45, 0, 0), 0, 0.01f);
  // Pose leaves Body out: it fades from Idle's (0, 1, 0) toward its rest pose (0, 0, 0).
  EXPECT_NEAR(Body(a)->LocalPosition().y, 0.5f, 1e-4f);
  Frames(8);
  EXPECT_FALSE(a->InCrossFade());
  EXPECT_NEAR(AngleTo(Arm(a), 90, 0, 0), 0, 0.01f);
}

// Body's position shows the weights: Idle (0, 1, 0), each walk clip (x, 0, y) at its point (x, y).
TEST_F(AnimatorTest, LocomotionBlendWeights) {
  struct Case {
    float x, y;
    eng::Vec3 body;
  } cases[] = {
      {0, 0, {0, 1, 0}},          {0, 1, {0, 0, 1}},           {0, -1, {0, 0, -1}},
      {1, 0, {1, 0, 0}},          {-1, 0, {-1, 0, 0}},         {0, 0.5f, {0, 0.5f, 0.5f}},
      {0.5f, 0.5f, {0.5f, 0, 0.5f}},  // midpoint of forward and right
      {0.25f, 0.25f, {0.25f, 0.5f, 0.25f}},
      {-2, 0, {-1, 0, 0}},        // beyond left: left only
      {1, 1, {0.5f, 0, 0.5f}},    // beyond the forward-right edge: its nearest point
  };
  eng::Animator* a = MakePuppet();
  a->SetInteger("State", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "input (" << c.x << ", " << c.y << ")");
    a->SetFloat("XInput", c.x);
    a->SetFloat("YInput", c.y);
    Frames(1);
    const eng::Vec3 p = Body(a)->LocalPosition();
    EXPECT_NEAR(p.x, c.body.x, 1e-4f);
    EXPECT_NEAR(p.y, c.body.y, 1e-4f);
    EXPECT_NEAR(p.z, c.body.z, 1e-4f);
  }
}

// --- what an animator works out once for several tracks -----------------------------

class RigTest : public AnimatorTest {
 protected:
  // Rig / Hips / ArmL, ArmR with an Animator on Anim/Rig, set to `state` (and a walk input).
  eng::Animator* MakeRig(int state, eng::Vec2 input = {}) {
    eng::Object* root = engine.CreateObject("Rig");
    eng::Object* hips = engine.CreateObject("Hips", root);
    engine.CreateObject("ArmL", hips);
    engine.CreateObject("ArmR", hips);
    auto* a = root->AddComponent<eng::Animator>("Anim/Rig");
    Set(a, state, input);
    return a;
  }
  static void Set(eng::Animator* a, int state, eng::Vec2 input) {
    a->SetInteger("State", state);
    a->SetFloat("XInput", input.x);
    a->SetFloat("YInput", input.y);
  }
};

// Mirrored arms on one list of key times, through arcs of 10 and 20 degrees:
// each arm its own slerp, from the very first frame on. Half walking forward,
// half standing: the hips follow the walk's 0.8 s cycle, not the stand's 2 s.
TEST_F(RigTest, TracksThatShareWorkKeepTheirOwnPoses) {
  auto triangle = [](float t_s, float period_s) {  // 0 → 1 → 0 over a period
    const float u = std::fmod(t_s, period_s) / (period_s / 2);
    return u <= 1 ? u : 2 - u;
  };
  eng::Animator* idle = MakeRig(1);
  eng::Animator* walk = MakeRig(2, {0, 0.5f});
  for (int frame = 1; frame <= 200; ++frame) {
    Frames(1);
    const float t_s = frame * kDt, swing = triangle(t_s, 2);
    ASSERT_NEAR(AngleTo(idle->Owner()->FindChild("Hips/ArmL"), 0, 0, -4 - 10 * swing), 0, 0.01f) << "frame " << frame;
    ASSERT_NEAR(AngleTo(idle->Owner()->FindChild("Hips/ArmR"), 0, 0, 4 + 20 * swing), 0, 0.01f) << "frame " << frame;
    ASSERT_NEAR(walk->Owner()->FindChild("Hips")->LocalPosition().y, 0.5f * 0.04f * triangle(t_s, 0.8f), 1e-5f)
        << "frame " << frame;
  }
}

// Cut into a state, a rig's bones take the very pose of a rig that starts in
// it, whatever played before: nothing kept from earlier frames (sums, key
// spots, clip times, sines) leaks into a later one.
TEST_F(RigTest, APoseDependsOnlyOnTheStateAndItsTime) {
  struct Before {
    int state;
    eng::Vec2 input;
    int frames;
  };
  struct Case {
    const char* name;
    std::vector<Before> before;
    int state;
    eng::Vec2 input;
    std::vector<const char*> bones;  // the state's (others keep what they had)
  } cases[] = {
      {"walking after a punch that ran into idling",
       {{2, {0.3f, 0.8f}, 25}, {20, {}, 1}, {1, {}, 45}}, 2, {0.6f, 0.5f}, {"Hips", "Hips/ArmL", "Hips/ArmR"}},
      {"idle after dying", {{19, {}, 80}}, 1, {}, {"Hips/ArmL", "Hips/ArmR"}},
      {"walking after idling and dying", {{1, {}, 70}, {19, {}, 30}}, 2, {0.6f, 0.5f}, {"Hips", "Hips/ArmL", "Hips/ArmR"}},
      {"walking forward after walking right", {{2, {1, 0}, 33}, {1, {}, 3}}, 2, {0, 1}, {"Hips", "Hips/ArmL", "Hips/ArmR"}},
      {"dying while walking", {{2, {0.2f, 0.9f}, 47}}, 19, {}, {"Hips", "Hips/ArmL", "Hips/ArmR"}},
      {"a punch after idling", {{1, {}, 129}}, 20, {}, {"Hips", "Hips/ArmR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Animator* played = MakeRig(c.before.front().state, c.before.front().input);
    for (const Before& b : c.before) {
      Set(played, b.state, b.input);
      Frames(b.frames);
    }
    Set(played, c.state, c.input);
    eng::Animator* fresh = MakeRig(c.state, c.input);
    for (int frame = 1; frame <= 90; ++frame) {
      Frames(1);
      ASSERT_EQ(played->CurrentStateName(), fresh->CurrentStateName());
      for (const char* bone : c.bones) {
        const eng::Object* p = played->Owner()->FindChild(bone);
        const eng::Object* f = fresh->Owner()->FindChild(bone);
        ASSERT_EQ(p->LocalRotation(), f->LocalRotation()) << bone << ", frame " << frame;
        ASSERT_EQ(p->LocalPosition(), f->LocalPosition()) << bone << ", frame " << frame;
      }
    }
    engine.DestroyNow(played->Owner());
    engine.DestroyNow(fresh->Owner());
  }
}

// Degenerate point sets: the weights still reproduce any input inside the
// points' outline (sum of weight * point == input), and stay >= 0.
TEST(Blend2DTest, DegeneratePointSets) {
  struct Case {
    const char* name;
    std::vector<eng::Vec2> points;
    std::vector<eng::Vec2> inputs;
  } cases[] = {
      {"square, four points on one circle", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, {{0, 0}, {0.5f, 0.2f}, {-0.9f, 0.8f}, {0.1f, -0.7f}}},
      {"points on one line", {{1, 0}, {-1, 0}, {0, 0}, {3, 0}}, {{0.5f, 0}, {-0.5f, 0}, {2, 0}}},
      {"regular hexagon and centre",
       {{0, 0}, {1, 0}, {0.5f, 0.866f}, {-0.5f, 0.866f}, {-1, 0}, {-0.5f, -0.866f}, {0.5f, -0.866f}},
       {{0.3f, 0.3f}, {-0.6f, -0.1f}, {0.7f, -0.4f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::detail::Blend2D blend;
    std::string error;
    ASSERT_TRUE(blend.Build(c.points, error)) << error;
    std::vector<float> w(c.points.size());
    for (eng::Vec2 q : c.inputs) {
      blend.Weights(q, w.data());
      eng::Vec2 sum;
      float total = 0;
      for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_GE(w[i], 0);
        sum = sum + c.points[i] * w[i];
        total += w[i];
      }
      EXPECT_NEAR(total, 1, 1e-5f);
      EXPECT_NEAR(sum.x, q.x, 1e-4f);
      EXPECT_NEAR(sum.y, q.y, 1e-4f);
    }
  }
  eng::detail::Blend2D blend;
  std::string error;
  EXPECT_FALSE(blend.Build({{0, 0}, {1, 1}, {0, 0}}, error));
  EXPECT_EQ(error, "clips[0] and clips[2] are at the same point");
}

// --- events ----------------------------------------------------------------------

TEST_F(AnimatorTest, EventsFireOncePerPassOverEachFramesStretch) {
  eng::Animator* a = MakePuppet();
  auto* counter = a->Owner()->AddComponent<EventCounter>();
  a->SetInteger("State", 30);  // Tick: 1 s loop, TickStart at 0, Tick9 at 0.9
  struct Frame {
    float dt_s;
    int tick_start, tick9;  // totals after the frame
  } frames[] = {
      {0.85f, 1, 0},  // [0, 0.85]: the start of the clip counts
      {0.2f, 2, 1},   // (0.85, 1.05]: 0.9 and the wrap at 1.0
      {0.2f, 2, 1},   // (1.05, 1.25]
      {0.6f, 2, 1},   // (1.25, 1.85]
      {0.2f, 3, 2},   // (1.85, 2.05]
      {0.05f, 3, 2},
  };
  for (const Frame& f : frames) {
    Frames(1, f.dt_s);
    EXPECT_EQ(counter->calls["TickStart"], f.tick_start) << "clip time " << a->ClipTime_s();
    EXPECT_EQ(counter->calls["Tick9"], f.tick9) << "clip time " << a->ClipTime_s();
  }
}

TEST_F(AnimatorTest, EventAtTheEndOfANonLoopingClipFiresOnce) {
  eng::Animator* a = MakePuppet();
  auto* counter = a->Owner()->AddComponent<EventCounter>();
  a->SetInteger("State", 20);
  // The game rewrites AttackInt every frame while an opponent is in reach.
  for (int frame = 1; frame <= 64; ++frame) {
    a->SetInteger("AttackInt", frame % 5);
    Frames(1);
    const int passes = frame / 32;  // AttackFinish at exactly 0.5 s = 32 frames
    ASSERT_EQ(counter->calls["AttackFinish"], passes) << "frame " << frame;
  }
  a->SetInteger("State", 18);
  Frames(1, 0.3f);  // one frame past the whole 0.25 s hit
  EXPECT_EQ(counter->calls["HitFinish"], 1);
  Frames(10);
  EXPECT_EQ(counter->calls["HitFinish"], 1);
}

TEST_F(AnimatorTest, EventsReachOnlyTheAnimatedObjectsComponentsWithTheOperation) {
  eng::Animator* a = MakePuppet();
  auto* on_object = a->Owner()->AddComponent<EventCounter>();
  auto* bystander = a->Owner()->AddComponent<Bystander>();
  auto* on_child = Body(a)->AddComponent<EventCounter>();
  a->SetInteger("State", 20);
  Frames(32);
  EXPECT_EQ(on_object->calls["AttackFinish"], 1);
  EXPECT_EQ(bystander->calls, 0);
  EXPECT_TRUE(on_child->calls.empty());
}

TEST_F(AnimatorTest, HandlerThatDestroysTheObjectIsSafe) {
  eng::Animator* first = MakePuppet("First");
  first->Owner()->AddComponent<EventCounter>()->destroy_owner_on_attack_finish = true;
  eng::Animator* second = MakePuppet("Second");
  auto* counter = second->Owner()->AddComponent<EventCounter>();
  first->SetInteger("State", 20);
  second->SetInteger("State", 20);
  eng::Ref<eng::Object> gone(first->Owner());
  Frames(32);  // both attacks end in this frame; the first one's handler destroys its puppet
  EXPECT_FALSE(gone);
  EXPECT_EQ(counter->calls["AttackFinish"], 1);
  Frames(40);
  EXPECT_EQ(counter->calls["AttackFinish"], 2);
}

TEST_F(AnimatorTest, TimeScaleZeroFreezesPoseTimeAndEvents) {
  eng::Animator* a = MakePuppet();
  auto* counter = a->Owner()->AddComponent<EventCounter>();
  a->SetInteger("State", 30);
  Frames(10);
  const float t = a->ClipTime_s();
  const eng::Quat pose = Arm(a)->LocalRotation();
  engine.GetClock().SetTimeScale(0);
  Frames(100);
  EXPECT_EQ(a->ClipTime_s(), t);
  EXPECT_EQ(Arm(a)->LocalRotation(), pose);
  EXPECT_EQ(counter->calls["Tick9"], 0);
  engine.GetClock().SetTimeScale(2);
  Frames(10);  // 20 frames' worth of clip time in all
  EXPECT_FLOAT_EQ(a->ClipTime_s(), 30 * kDt);
}

// Bad values warn once per parameter and kind, however many distinct values come.
TEST_F(AnimatorTest, BadValuesWarnOncePerParameterAndKind) {
  eng::Animator* a = MakePuppet();
  eng::LogCapture log;
  for (int v = 100; v < 600; ++v) {  // no state has these values
    a->SetInteger("State", v);
    Frames(1);
  }
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "has no state for State = 100"));
  a->SetInteger("State", 20);  // Attack, chosen by AttackInt 0..4
  for (int v = 5; v < 505; ++v) {
    a->SetInteger("AttackInt", v);
    Frames(1);
    a->SetInteger("State", 1);
    Frames(1);
    a->SetInteger("State", 20);
  }
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 2u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "AttackInt = 5 chooses no clip of state \"Attack\""));
  for (int i = 0; i < 1000; ++i) a->SetInteger(fmt::format("Made{}", i), 1);  // names made up by a caller
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 256u);  // a bounded set of warnings, then quiet
}

TEST_F(AnimatorTest, UnknownParameterNamesWarnOncePerName) {
  eng::Animator* a = MakePuppet();
  eng::LogCapture log;
  a->SetInteger("Stat", 2);
  a->SetInteger("Stat", 2);
  EXPECT_EQ(a->GetFloat("State"), 0);  // an int, asked as a float
  EXPECT_EQ(a->GetFloat("State"), 0);
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 2u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "has no parameter \"Stat\""));
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "the parameter \"State\" of \"Anim/TestPuppet\" is not a float"));
  EXPECT_EQ(a->GetInteger("State"), 1);  // untouched, its default
  const int state = a->ParameterIndex("State");
  a->SetIntegerAt(state, 2);
  EXPECT_EQ(a->GetInteger("State"), 2);
}

// Several writes by index land as the single setters would (a bad index or
// the other type ignored, silently); under a stale generation none lands.
TEST_F(AnimatorTest, ParametersWrittenTogetherByIndex) {
  eng::Animator* a = MakePuppet();
  eng::LogCapture log;
  const int state = a->IntegerParameterIndex("State"), x = a->FloatParameterIndex("XInput");
  using W = eng::Animator::ParameterWrite;
  const W writes[] = {{x, true, 0.5f, 0}, {state, false, 0, 2}, {state, true, 9.0f, 9}, {x, false, 7.0f, 7},
                      {-1, false, 0, 3}, {99, true, 1.0f, 1}};
  ASSERT_TRUE(a->SetParametersAt(a->ControllerGeneration(), writes));
  EXPECT_EQ(a->GetFloat("XInput"), 0.5f);
  EXPECT_EQ(a->GetInteger("State"), 2);
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0u);

  const std::uint32_t before = a->ControllerGeneration();
  a->controller = "Anim/Rig";  // loaded again at the next use: the values start over
  const W later[] = {{x, true, 0.25f, 0}};
  EXPECT_FALSE(a->SetParametersAt(before, later));
  EXPECT_EQ(a->GetFloat("XInput"), 0.0f);
  EXPECT_TRUE(a->SetParametersAt(a->ControllerGeneration(), later));
}

// A controller path edited in place, by one byte anywhere or not at all, is
// seen at the next use: the controller is loaded again (a missing one is an error).
// One byte of an animator's controller path edited after it loaded.
struct PathEdit {
  const char* from;
  std::size_t at;  // the byte changed
  char to;
  bool reloads;
};
// For each edit: an animator on `from`, the byte changed, then `check(animator,
// its controller generation before the edit, the edit)`.
template <class Check>
void EachPathEdit(eng::Engine& engine, std::span<const PathEdit> edits, Check check) {
  eng::LogCapture log;
  for (const PathEdit& c : edits) {
    SCOPED_TRACE(testing::Message() << c.from << "[" << c.at << "] = " << c.to);
    eng::Animator* a = engine.CreateObject("Puppet")->AddComponent<eng::Animator>(c.from);
    const std::uint32_t generation = a->ControllerGeneration();
    a->controller[c.at] = c.to;
    check(*a, generation, c);
    engine.DestroyNow(a->Owner());
  }
}

TEST_F(AnimatorTest, AnEditedControllerPathLoadsAgain) {
  const PathEdit cases[] = {
      {"Anim/TestPuppet", 0, 'A', false},   {"Anim/TestPuppet", 0, 'B', true},    {"Anim/TestPuppet", 7, 'X', true},
      {"Anim/TestPuppet", 14, 'T', true},   {"Anim/TestPuppets", 15, 'z', true},  {"Anim/Rig", 7, 'h', true},
      {"Anim/Ri", 6, 'j', true},            {"Anim/TestPuppet/Idle", 19, 'f', true},
  };
  EachPathEdit(engine, cases, [](eng::Animator& a, std::uint32_t generation, const PathEdit& c) {
    EXPECT_EQ(a.ControllerGeneration() != generation, c.reloads);
  });
}

// Writes by index see an edited controller path as any other use does, for
// paths the writes compare in two words (8 to 16 bytes) and for others: an
// edit reloads and the writes are refused; the same byte written back is no edit.
TEST_F(AnimatorTest, WritesByIndexSeeAnEditedControllerPath) {
  const PathEdit cases[] = {
      {"Anim/TestPuppet", 0, 'A', false}, {"Anim/TestPuppet", 14, 'T', true}, {"Anim/TestPuppet", 3, 'n', true},
      {"Anim/Rig", 7, 'g', false},        {"Anim/Rig", 7, 'h', true},         {"Anim/Ri", 6, 'j', true},
      {"Anim/TestPuppet/Idle", 19, 'e', false}, {"Anim/TestPuppet/Idle", 19, 'f', true},
  };
  EachPathEdit(engine, cases, [](eng::Animator& a, std::uint32_t generation, const PathEdit& c) {
    EXPECT_EQ(a.SetParametersAt(generation, {}), !c.reloads);
    EXPECT_EQ(a.ControllerGeneration() != generation, c.reloads);
  });
}

// --- bad files -------------------------------------------------------------------

class BadFiles : public ::testing::Test {
 protected:
  BadFiles() : dir_(fs::temp_directory_path() / ("anim_bad_files_" + std::to_string(::getpid()))) { RegisterOnce(); }
  ~BadFiles() override { fs::remove_all(dir_); }
  void Write(const std::string& resource, const std::string& text) {
    fs::path file = dir_ / "resources" / (resource + ".json");
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  eng::EngineConfig Config() const {
    eng::EngineConfig c;
    c.assets_dir = dir_.string();
    return c;
  }
  fs::path dir_;
};

TEST_F(BadFiles, OneErrorNamingFileAndPlaceAndTheAnimatorDoesNothing) {
  const std::string params = R"("parameters": [{"name": "State", "type": "int"}, {"name": "X", "type": "float"}],
                                "state_parameter": "State", )";
  const std::string arm = R"("tracks": [{"bone": "Arm", "rotation": [[0, 0, 0, 0], [1, 90, 0, 0]]}])";
  struct Case {
    const char* controller_path;
    std::string controller;  // written to Anim/Bad unless empty
    std::string clip;        // written to Anim/Clip unless empty
    std::string error;       // part of the error line
  } cases[] = {
      {"Anim/Missing", "", "", "Anim/Missing.json: no such file"},
      {"../Anim/Bad", "", "", "bad resource path (\"..\" is not allowed)"},
      {"/etc/passwd", "", "", "bad resource path (absolute paths are not allowed)"},
      {"Anim/Bad", "{\"states\": [", "", "Anim/Bad.json: not valid JSON: parse error"},
      {"Anim/Bad", "{" + params + R"("stats": []})", "", "Anim/Bad.json: stats: unknown key \"stats\" (did you mean \"states\"?)"},
      {"Anim/Bad", R"({"parameters": [{"name": "State", "type": "int", "default": 1.5}], "state_parameter": "State", "states": []})",
       "", "Anim/Bad.json: parameters[0].default: expected an integer, got 1.5"},
      {"Anim/Bad", R"({"parameters": [{"name": "X", "type": "float"}], "state_parameter": "X", "states": []})",
       "", "Anim/Bad.json: state_parameter: \"X\" is not an int parameter"},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0}]})", "",
       "Anim/Bad.json: states[0]: a state needs one of \"clip\", \"blend\" or \"choose\""},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}, {"name": "B", "value": 0, "clip": "Anim/Clip"}]})",
       "{" + arm + "}", "Anim/Bad.json: states[1].value: the value 0 is also the value of state \"A\""},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Nope"}]})", "",
       "Anim/Bad.json: states[0].clip: clip \"Anim/Nope\": "},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "../Clip"}]})", "",
       "Anim/Bad.json: states[0].clip: bad resource path \"../Clip\" (\"..\" is not allowed)"},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "choose": {"by": "Stat", "clips": ["Anim/Clip"]}}]})",
       "{" + arm + "}", "Anim/Bad.json: states[0].choose.by: no parameter \"Stat\" (did you mean \"State\"?)"},
      {"Anim/Bad",
       "{" + params + R"("states": [{"name": "A", "value": 0, "plays_to_end": true, "blend": {"x": "X", "y": "X", "clips": [{"clip": "Anim/Clip", "at": [0, 0]}]}}]})",
       "{" + arm + "}", "Anim/Bad.json: states[0].plays_to_end: a blend state cannot play to its end"},
      {"Anim/Bad",
       "{" + params + R"("states": [{"name": "A", "value": 0, "blend": {"x": "X", "y": "X", "clips": [{"clip": "Anim/Clip", "at": [0, 0]}, {"clip": "Anim/Clip", "at": [0, 0]}]}}]})",
       "{" + arm + "}", "Anim/Bad.json: states[0].blend.clips: clips[0] and clips[1] are at the same point"},
      // Faults inside a clip file name the clip file and the place in it.
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})",
       R"({"tracks": [{"bone": "Arm", "rotation": [[0, 0, 0, 0], [0, 90, 0, 0]]}]})",
       "Anim/Clip.json: tracks[0].rotation[1]: key times must increase (0 follows 0)"},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})",
       R"({"tracks": [{"bone": "Arm", "rotation": [[0, 0, 0]]}]})",
       "Anim/Clip.json: tracks[0].rotation[0]: expected a key [time_s, pitch_deg, yaw_deg, roll_deg], got [0,0,0]"},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})",
       R"({"tracks": [{"bone": "Body/../../Secret", "rotation": [[0, 0, 0, 0]]}], "length_s": 1})",
       "Anim/Clip.json: tracks[0].bone: bad bone path \"Body/../../Secret\" (\"..\" is not allowed)"},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})",
       "{\"length_s\": 1, " + arm + R"(, "events": [{"name": "AttackFinish", "time_s": 1.5}]})",
       "Anim/Clip.json: events[0].time_s: the event time 1.5 is after the clip's end (length_s 1)"},
      {"Anim/Bad", "{" + params + R"("states": [{"name": "A", "value": 0, "clip": "Anim/Clip"}]})",
       R"({"tracks": [{"bone": "Arm", "rotation": [[0, 0, 0, 0]]}]})",
       "Anim/Clip.json: a clip needs a positive \"length_s\" (or keys or events after time 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    fs::remove_all(dir_);
    if (!c.controller.empty()) Write("Anim/Bad", c.controller);
    if (!c.clip.empty()) Write("Anim/Clip", c.clip);
    eng::LogCapture log;
    {
      eng::Engine engine(Config());
      std::vector<eng::Animator*> animators;
      for (int i = 0; i < 2; ++i) {
        eng::Object* o = engine.CreateObject("Puppet");
        engine.CreateObject("Arm", o);
        animators.push_back(o->AddComponent<eng::Animator>(c.controller_path));
      }
      animators[0]->SetInteger("State", 0);
      for (int i = 0; i < 5; ++i) engine.RunFrame(kDt);
      for (eng::Animator* a : animators) {
        EXPECT_FALSE(a->HasController());
        EXPECT_EQ(a->CurrentStateName(), "");
        EXPECT_EQ(a->Owner()->FindChild("Arm")->LocalRotation(), eng::Quat::Identity());
      }
    }
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0u);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines()[0].text.find(c.error), std::string::npos) << log.Lines()[0].text;
  }
}


// Key sampling with a cursor remembered between calls gives the very bits of a
// fresh search, whichever way time moves: forward a frame at a time, across
// several keys, past either end, back to the start (a loop), or from a cursor
// left by another clip.
TEST(KeySampling, ACursorNeverChangesTheSample) {
  std::vector<eng::detail::RotationKey> rot;
  std::vector<eng::detail::PositionKey> pos;
  for (int i = 0; i < 7; ++i) {
    const float t = 0.1f * static_cast<float>(i * i);  // uneven spacing
    rot.push_back({t, eng::Quat::Euler(10.0f * i, 35.0f * i, 0)});
    pos.push_back({t, {0.5f * i, 0, -0.25f * i * i}});
  }
  eng::detail::PrepareArcs(rot);
  struct Case {
    const char* what;
    std::vector<float> times_s;
    std::uint32_t start_cursor;
  } cases[] = {
      {"frame by frame", {0.0f, 0.016f, 0.033f, 0.05f, 0.09f, 0.11f, 0.39f, 0.41f}, 0},
      {"several keys at once", {0.05f, 1.7f, 3.55f}, 0},
      {"past both ends", {-1.0f, 0.2f, 3.6f, 9.0f, 0.2f}, 0},
      {"back to the start", {3.5f, 0.01f, 0.4f, 0.05f}, 0},
      {"on keys exactly", {0.1f, 0.4f, 0.9f, 0.9f, 1.6f}, 0},
      {"a stale cursor", {0.3f, 2.0f}, 999},
  };
  for (const Case& c : cases) {
    std::uint32_t rot_cursor = c.start_cursor, pos_cursor = c.start_cursor;
    for (float t : c.times_s) {
      std::uint32_t fresh = 0;
      EXPECT_EQ(eng::detail::SampleRotation(rot, t, rot_cursor), eng::detail::SampleRotation(rot, t, fresh))
          << c.what << " at " << t;
      fresh = 0;
      EXPECT_EQ(eng::detail::SamplePosition(pos, t, pos_cursor), eng::detail::SamplePosition(pos, t, fresh))
          << c.what << " at " << t;
    }
  }
}

// A clip's rotation tracks sampled in lanes, grouped by key times four at
// most to a group, give each track the bits of its own scalar sample: slerped
// and lerped spans, a half-turn flipped onto the short way, mirrored tracks
// sharing their arcs, five tracks on one timeline (two groups), tracks on other
// key times, at times before, on, between and past the keys.
TEST(KeySampling, GroupedRotationsAreEachTracksOwnSample) {
  using eng::detail::RotationKey;
  const std::vector<float> times_a = {0, 0.1f, 0.2f, 0.35f, 0.5f}, times_b = {0, 0.25f, 0.5f};
  auto track = [](const std::vector<float>& times, auto angles) {
    std::vector<RotationKey> keys;
    for (std::size_t i = 0; i < times.size(); ++i) {
      const eng::Vec3 e = angles(static_cast<float>(i));
      keys.push_back({times[i], eng::Quat::Euler(e.x, e.y, e.z)});
    }
    eng::detail::PrepareArcs(keys);
    return keys;
  };
  const std::vector<std::vector<RotationKey>> keys = {
      track(times_a, [](float i) { return eng::Vec3{30 * i, 0, 0}; }),             // slerped
      track(times_a, [](float i) { return eng::Vec3{-30 * i, 0, 0}; }),            // its mirror
      track(times_a, [](float i) { return eng::Vec3{0, 0, 0.5f * i}; }),           // lerped (tiny steps)
      track(times_b, [](float i) { return eng::Vec3{10 * i, 80 * i, -20 * i}; }),  // other key times
      track(times_a, [](float i) { return eng::Vec3{i == 2 ? 1.0f : 45 * i, 0, 0}; }),  // mixed spans
      track(times_a, [](float i) { return eng::Vec3{0, 179 * i, 0}; }),            // half-turns
      track(times_b, [](float i) { return eng::Vec3{5 * i, 0, 90 * i}; }),
  };
  std::vector<eng::detail::KeysUse<RotationKey>> uses;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    uses.push_back({keys[i], keys[i].front().time_s == 0 && keys[i].size() == 5 ? 0u : 1u, static_cast<int>(i)});
  }
  const auto groups = eng::detail::GroupRotations(uses);
  ASSERT_EQ(groups.size(), 3u);  // four and one on the first key times, two on the others
  std::vector<float> at = {-0.1f, 0.0f, 0.1f, 0.25f, 0.5f, 0.7f};
  for (int i = 0; i <= 120; ++i) at.push_back(-0.05f + 0.005f * static_cast<float>(i));
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  std::size_t sampled = 0;
  for (const auto& g : groups) {
    for (const float t : at) {
      std::uint32_t cursor = 0;
      const auto lanes = eng::detail::Transposed(eng::detail::RotationsAt(g, eng::detail::Locate(g.times, t, cursor)));
      for (std::size_t j = 0; j < g.count; ++j) {
        std::uint32_t own = 0;
        const eng::Quat want = eng::detail::SampleRotation(keys[g.bones[j]], t, own);
        const eng::Quat got{lanes[j][0], lanes[j][1], lanes[j][2], lanes[j][3]};
        EXPECT_EQ(bits(got.x), bits(want.x)) << "track " << g.bones[j] << " at " << t;
        EXPECT_EQ(bits(got.y), bits(want.y)) << "track " << g.bones[j] << " at " << t;
        EXPECT_EQ(bits(got.z), bits(want.z)) << "track " << g.bones[j] << " at " << t;
        EXPECT_EQ(bits(got.w), bits(want.w)) << "track " << g.bones[j] << " at " << t;
        ++sampled;
      }
    }
  }
  EXPECT_EQ(sampled, keys.size() * at.size());
}

// A looping clip's time within its pass is std::fmod's, bit for bit: at and
// next to whole passes, in small steps through a long state, and beyond the
// count of passes the short cut covers.
TEST(KeySampling, WrappedTimeIsFmodBitForBit) {
  const float lengths_s[] = {0.8f, 2.0f, 0.45f, 1.0f / 3, 0.7f, 1e-3f};
  for (const float length_f : lengths_s) {
    const double length = length_f;
    std::vector<double> times = {0.0, -0.0, length, 2 * length, 1e9, 1e12 * length, std::nan("")};
    for (double passes : {1.0, 2.0, 3.0, 7.0, 100.0, 12345.0, 268435455.0, 268435456.0}) {
      double t = passes * length;
      for (int step = 0; step < 4; ++step) t = std::nextafter(t, 0.0);
      for (int step = 0; step < 8; ++step, t = std::nextafter(t, 1e300)) times.push_back(t);
    }
    double t = 0;
    for (int frame = 0; frame < 20000; ++frame) times.push_back(t += 1.0 / 60 + frame * 1e-9);
    for (const double at : times) {
      const double want = std::fmod(at, length), got = eng::detail::WrapTime(at, length);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
          << fmt::format("fmod({}, {}) is {}, not {}", at, length, want, got);
    }
  }
}

}  // namespace
