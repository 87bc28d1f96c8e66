// The puppet controller: locomotion, the three locks, death and its windows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

namespace fs = std::filesystem;

// Drives a puppet controller directly, by input values, attack, hit and death calls and the
// animator's finish events, and reads back its state, its position and the animator parameters.
// Most tests set something, run a few fixed frames and compare; those about locks and death also
// check right after a call, since some effects must not wait for a step. Attack and hit locks stop
// movement until their finish event arrives, and death switches the controller off for good. The
// later tests change or remove what the controller depends on: the window group, the animator, its
// controller file and the mover.
constexpr float kStep_s = 0.02f;  // one frame of this length runs exactly one physics step

class Controller : public CombatRig {
 protected:
  PuppetCtrl* ctrl = Puppet("Hero", {0, 0.02f, 0});
  // Reads AC on every call, so after a test has replaced the animator this returns the new one.
  eng::Animator* anim() { return ctrl->AC.Get(); }
  // The finish events live on the Model child. Calling them by hand releases a lock without
  // waiting for the clip to reach its event.
  AnimatorTrigger* trigger() { return ctrl->Owner()->FindChild("Model")->GetComponent<AnimatorTrigger>(); }
  void Steps(int n) { Frames(n, kStep_s); }
};

TEST_F(Controller, AnyNonZeroInputWalks) {
  struct Case {
    // There is no dead zone: even 0.0001 on an axis counts as walking. The smoothed input has a
    // cut-off, but the state does not depend on it.
    eng::Vec2 input;
    StateEnum state;
  } cases[] = {{{0, 0}, StateEnum::Idle}, {{0, 0.01f}, StateEnum::Walk}, {{-1, 0}, StateEnum::Walk},
               {{0.0001f, -0.0001f}, StateEnum::Walk}};
  for (const auto& c : cases) {
    ctrl->inputMoveValue = c.input;
    Steps(1);
    EXPECT_EQ(ctrl->CurrentState, c.state) << c.input.x << "," << c.input.y;
    EXPECT_EQ(anim()->GetInteger("State"), static_cast<int>(c.state));
  }
}

TEST_F(Controller, WalkMovesAlongTheOwnAxesAndSmoothsTheInput) {
  ctrl->Owner()->SetRotation(eng::Quat::AngleAxis(90, eng::Vec3::Up()));  // forward is now +x
  Steps(2);  // settle on the floor
  eng::Vec3 start = ctrl->Owner()->Position();
  ctrl->inputMoveValue = {0, 1};
  // 50 steps of 0.02 s make the one second that the expected distance of 1 is based on.
  Steps(50);
  eng::Vec3 moved = ctrl->Owner()->Position() - start;
  EXPECT_NEAR(moved.x, 1.0f, 0.05f);  // 1 unit/s for one second
  EXPECT_NEAR(moved.z, 0.0f, 0.01f);
  EXPECT_GT(ctrl->inputMoveValueLerp.y, 0.99f);
  EXPECT_FLOAT_EQ(anim()->GetFloat("YInput"), ctrl->inputMoveValueLerp.y);
}

TEST_F(Controller, SmoothedInputBelowAThousandthReadsExactlyZero) {
  ctrl->inputMoveValue = {0.05f, -0.05f};
  Steps(3);
  // Makes sure there is something to decay, or the zero checks below would pass without testing
  // anything.
  ASSERT_GT(ctrl->inputMoveValueLerp.x, 0.0f);
  ctrl->inputMoveValue = {0, 0};
  Steps(60);
  // Exact comparison on purpose: smoothing alone would only come close to zero, so these hold only
  // if small remainders are cut off.
  EXPECT_EQ(ctrl->inputMoveValueLerp.x, 0.0f);
  EXPECT_EQ(ctrl->inputMoveValueLerp.y, 0.0f);
  EXPECT_EQ(anim()->GetFloat("XInput"), 0.0f);
  EXPECT_EQ(anim()->GetFloat("YInput"), 0.0f);
}

TEST_F(Controller, LockedPuppetInTheAirDoesNotFallUntilReleased) {
  struct Case {
    const char* lock;
    void (*set)(PuppetCtrl&);
    void (*release)(AnimatorTrigger&);
  } cases[] = {
      {"attack", [](PuppetCtrl& c) { c.PuppetAttack(); }, [](AnimatorTrigger& t) { t.AttackFinish(); }},
      {"hit", [](PuppetCtrl& c) { c.PuppetHit(); }, [](AnimatorTrigger& t) { t.HitFinish(); }},
  };
  for (const auto& c : cases) {
    ctrl->Owner()->SetPosition({0, 3, 0});
    // The first case ends with the puppet falling, and its leftover speed must not carry over into
    // the second.
    ctrl->verticalVelocity = 0;
    c.set(*ctrl);
    Steps(10);  // shorter than the clips, whose events would release the lock
    EXPECT_FLOAT_EQ(ctrl->Owner()->Position().y, 3.0f) << c.lock;
    c.release(*trigger());
    Steps(5);
    EXPECT_LT(ctrl->Owner()->Position().y, 3.0f) << c.lock;
  }
}

TEST_F(Controller, SpeedScalesTheFallToo) {
  PuppetCtrl* fast = Puppet("Fast", {10, 5, 0});
  fast->speed = 2;
  ctrl->Owner()->SetPosition({-10, 5, 0});
  // In 0.2 s neither puppet gets near the floor, whose top is at y 0. A landing would cut one drop
  // short and spoil the ratio.
  Steps(10);
  float slow_drop = 5 - ctrl->Owner()->Position().y;
  float fast_drop = 5 - fast->Owner()->Position().y;
  ASSERT_GT(slow_drop, 0.0f);
  EXPECT_NEAR(fast_drop / slow_drop, 2.0f, 1e-3f);
}

TEST_F(Controller, OneAttackOrHitPlaysItsClipOnceAndFreesThePuppet) {
  struct Case {
    const char* state;
    void (*start)(PuppetCtrl&);
    int clip_steps;  // clip length in 0.02 s steps
  } cases[] = {
      {"Attack", [](PuppetCtrl& c) { c.attackInt = 0; c.PuppetAttack(); }, 30},  // the 0.6 s punch
      {"Hit", [](PuppetCtrl& c) { c.PuppetHit(); }, 22},                         // the 0.45 s flinch
  };
  for (const auto& c : cases) {
    Steps(30);  // settle in Idle
    c.start(*ctrl);
    int in_state = 0;
    // Counts the steps spent in the first visit to the state and stops when it is left. Steps
    // before the state is entered are not counted, and 200 steps (4 s) bound the wait.
    for (int i = 0; i < 200; ++i) {
      Steps(1);
      if (anim()->CurrentStateName() == c.state) {
        ++in_state;
      } else if (in_state > 0) {
        break;
      }
    }
    // 0.6 s is 30 steps and 0.45 s is 22.5, so three steps of slack cover the rounding and the
    // transitions.
    EXPECT_NEAR(in_state, c.clip_steps, 3) << c.state;
    EXPECT_FALSE(ctrl->isAttacking || ctrl->isHiting) << c.state;
    // 1.2 s is longer than either clip, so a state that was entered again would show up here.
    Steps(60);
    EXPECT_EQ(anim()->CurrentStateName(), "Idle") << c.state << " started over";
  }
}

TEST_F(Controller, AttackAndHitLocks) {
  // During an attack a new attack replaces the number at once.
  ctrl->attackInt = 1;
  // No frame runs until the end of this test, so every value checked before then was written by
  // the calls themselves.
  ctrl->PuppetAttack();
  ctrl->attackInt = 2;
  ctrl->PuppetAttack();
  EXPECT_EQ(anim()->GetInteger("AttackInt"), 2);
  EXPECT_EQ(ctrl->CurrentState, StateEnum::Attack);
  // A hit cancels the attack; a late AttackFinish changes nothing.
  ctrl->PuppetHit();
  EXPECT_FALSE(ctrl->isAttacking);
  EXPECT_TRUE(ctrl->isHiting);
  EXPECT_EQ(anim()->GetInteger("State"), static_cast<int>(StateEnum::Hit));  // written at once
  // The attack's own event can still arrive after a hit has interrupted it. It must not release
  // the hit lock.
  trigger()->AttackFinish();
  EXPECT_TRUE(ctrl->isHiting);
  EXPECT_FALSE(ctrl->isAttacking);
  // During the hit an attack is refused and AttackInt keeps its value.
  ctrl->attackInt = 4;
  ctrl->PuppetAttack();
  EXPECT_FALSE(ctrl->isAttacking);
  // Still the 2 from the second attack, not the 4 just asked for, because the refusal comes before
  // the number is written.
  EXPECT_EQ(anim()->GetInteger("AttackInt"), 2);
  // HitFinish frees it; the next step decides Idle again.
  trigger()->HitFinish();
  Steps(1);
  EXPECT_EQ(ctrl->CurrentState, StateEnum::Idle);
}

TEST_F(Controller, DeadPuppetIgnoresHitsButStillTakesAttackNumbers) {
  ctrl->PuppetDeath();
  EXPECT_FALSE(ctrl->Enabled());
  EXPECT_FALSE(ctrl->CC->Enabled());
  EXPECT_EQ(anim()->GetInteger("State"), static_cast<int>(StateEnum::Death));
  // Comes before the attack on purpose: had the dead puppet accepted the hit, the hit lock would
  // refuse the attack below.
  ctrl->PuppetHit();
  EXPECT_FALSE(ctrl->isHiting);
  ctrl->attackInt = 3;
  ctrl->PuppetAttack();  // hit lock clear: flag, number and state change...
  EXPECT_TRUE(ctrl->isAttacking);
  EXPECT_EQ(ctrl->CurrentState, StateEnum::Attack);
  EXPECT_EQ(anim()->GetInteger("AttackInt"), 3);
  Steps(3);  // ...but "State" is no longer written
  EXPECT_EQ(anim()->GetInteger("State"), static_cast<int>(StateEnum::Death));
}

// Sets the opponent count directly and runs no frames, so only the deaths change it. The win
// window belongs to the count reaching exactly 0: from 2, one death leaves 1 and shows nothing,
// the second leaves 0 and shows it. From 0 the unsigned 16-bit count wraps to 65535, which is no
// win. The player's death leaves the count alone and shows the fail window, even after a win.
TEST_F(Controller, DeathWindowsAndTheOpponentCount) {
  struct Case {
    const char* what;
    std::uint16_t count_before;
    std::vector<CtrlType> deaths;
    std::uint16_t count_after;
    int win, fail;
  } cases[] = {
      {"first of two opponents", 2, {CtrlType::AI}, 1, 0, 0},
      {"both of two opponents", 2, {CtrlType::AI, CtrlType::AI}, 0, 1, 0},
      {"an opponent at count 0 wraps", 0, {CtrlType::AI}, 65535, 0, 0},
      {"the player, opponents alive", 3, {CtrlType::Player}, 3, 0, 1},
      {"the player after the win", 1, {CtrlType::AI, CtrlType::Player}, 0, 1, 1},
  };
  for (const auto& c : cases) {
    M1_Mgr::SetAiAmount(c.count_before);
    // The group and the sound records live through all cases, so each case compares differences
    // instead of totals.
    int before_win = group->ShownCount(InGameWndEnum::WinWnd);
    int before_fail = group->ShownCount(InGameWndEnum::FailWnd);
    std::size_t sounds = Plays(audio->deathClip);
    for (std::size_t i = 0; i < c.deaths.size(); ++i) {
      PuppetCtrl* p = Puppet("Dying", {5.0f * static_cast<float>(i + 1), 0.02f, 5}, c.deaths[i]);
      p->PuppetDeath();
      p->PuppetDeath();  // a second death does nothing at all
    }
    EXPECT_EQ(M1_Mgr::AiAmount(), c.count_after) << c.what;
    EXPECT_EQ(group->ShownCount(InGameWndEnum::WinWnd) - before_win, c.win) << c.what;
    EXPECT_EQ(group->ShownCount(InGameWndEnum::FailWnd) - before_fail, c.fail) << c.what;
    // One sound per puppet, although each was told to die twice.
    EXPECT_EQ(Plays(audio->deathClip) - sounds, c.deaths.size()) << c.what;
  }
}

TEST_F(Controller, DeathWithNoWindowGroupLogsAnError) {
  // The fixture's group pointer must not be used after this.
  engine.DestroyNow(group->Owner());
  eng::LogCapture logs;
  ctrl->PuppetDeath();
  EXPECT_TRUE(logs.Contains(eng::LogLevel::Error, "no window group"));
}

// The controller keeps the animator's parameter indices between steps: a new
// animator, or its controller loaded again, gets the values of the next step.
TEST_F(Controller, AnimatorOrControllerChangedTakesTheNextStepsValues) {
  // The changes add up, because ctrl keeps the animator it was last given. The third case
  // therefore starts on the reordered controller from the second and goes back to Anim/Puppet on
  // the same animator, so its parameter order changes although the pointer does not.
  struct Case {
    const char* what;
    void (*change)(PuppetCtrl& c, eng::Object& spare);
  } cases[] = {
      {"another animator", [](PuppetCtrl& c, eng::Object& spare) {
         c.AC = spare.AddComponent<eng::Animator>("Anim/Puppet");
       }},
      {"another animator whose controller orders them otherwise", [](PuppetCtrl& c, eng::Object& spare) {
         // The process id in the name keeps test processes that run at the same time out of each
         // other's files.
         const fs::path dir = fs::temp_directory_path() / ("puppet_ctrl_test_" + std::to_string(::getpid()));
         fs::create_directories(dir / "resources" / "Anim");
         std::ofstream(dir / "resources" / "Anim" / "Reordered.json") << R"({"parameters": [
             {"name": "YInput", "type": "float"}, {"name": "AttackInt", "type": "int"},
             {"name": "XInput", "type": "float"}, {"name": "State", "type": "int", "default": 1}],
           "state_parameter": "State", "states": [
             {"name": "Any", "value": 1, "clip": {"name": "Still", "length_s": 1, "tracks": []}}]})";
         const std::string assets = c.GetEngine().GetResources().AssetsDir();
         // The order matters: the controller has to be read while the assets directory points at
         // the temporary one. Only then can the old directory be restored and the files deleted.
         c.GetEngine().GetResources().SetAssetsDir(dir.string());
         c.AC = spare.AddComponent<eng::Animator>("Anim/Reordered");
         c.AC->HasController();  // read now, from there
         c.GetEngine().GetResources().SetAssetsDir(assets);
         fs::remove_all(dir);
       }},
      {"controller loaded again", [](PuppetCtrl& c, eng::Object&) {
         c.AC->controller = "Anim/None";
         c.AC->HasController();  // the missing one is tried (an error)
         c.AC->controller = "Anim/Puppet";
       }},
  };
  eng::LogCapture logs;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Starts along x and switches to y after the change, so values written to the wrong parameter,
    // or not written at all, do not match.
    ctrl->inputMoveValue = {1, 0};
    Steps(3);
    eng::Object* spare = engine.CreateObject("Spare");
    eng::Animator* before = anim();
    // Taken before the change, to show later that a replaced animator receives no more writes.
    const float before_y = before->GetFloat("YInput");
    k.change(*ctrl, *spare);
    ctrl->inputMoveValue = {0, 1};
    Steps(1);
    ASSERT_GT(ctrl->inputMoveValueLerp.y, 0.0f);
    EXPECT_EQ(anim()->GetFloat("XInput"), ctrl->inputMoveValueLerp.x);
    EXPECT_EQ(anim()->GetFloat("YInput"), ctrl->inputMoveValueLerp.y);
    EXPECT_EQ(anim()->GetInteger("State"), static_cast<int>(StateEnum::Walk));
    ctrl->attackInt = 3;
    ctrl->PuppetAttack();
    EXPECT_EQ(anim()->GetInteger("AttackInt"), 3);
    // False in the reload case, where the animator stays the same and is meant to get new values.
    if (before != anim()) {
      EXPECT_EQ(before->GetFloat("YInput"), before_y);  // the old one is left alone
    }
    // Releases the lock by hand. Otherwise the next case would still be attacking and could not
    // reach Walk.
    ctrl->isAttacking = false;
  }
}

TEST_F(Controller, MissingMoverOrAnimatorIsReportedOnceAndNothingCrashes) {
  eng::Object* bare = engine.CreateObject("Bare");
  // The object has neither a mover nor an animator. Five steps with input, an attack and a hit all
  // run into that, so an error reported on each use would be counted several times.
  auto* c = bare->AddComponent<PuppetCtrl>();
  eng::LogCapture logs;
  c->inputMoveValue = {1, 0};
  Steps(5);
  c->PuppetAttack();
  c->PuppetHit();
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
}

}  // namespace
