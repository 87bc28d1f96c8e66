// The player's handlers in the shipped battle scene, driven through the
// actions as a player drives them (keys and the left stick).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/player_input.h"
#include "game/combat/PuppetCtrl.h"
#include "game/input/InputMono.h"
#include "tests/support/game_fixture.h"

namespace {

// Every test starts with the player alone on the floor. Keys are queued and take effect only in
// the frames run afterwards, so each change needs at least one frame before it is checked.
class PlayerInputInBattle : public GameFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.Scenes().LoadNow(2));
    player = engine.Find("Player");
    ASSERT_TRUE(player);
    mono = player->GetComponent<InputMono>();
    ctrl = player->GetComponent<PuppetCtrl>();
    ASSERT_TRUE(mono && ctrl);
    // The opponents stay out of it: no blows, no hit reactions.
    for (const char* name : {"Opponent1", "Opponent2", "Opponent3"}) engine.Find(name)->SetActive(false);
    Frames(30);  // land on the floor
  }
  void Key(const char* key, float v) { ASSERT_TRUE(input.QueueControl(std::string("<Keyboard>/") + key, v)); }
  float Yaw_deg() const {
    eng::Vec3 f = player->Forward();
    // Yaw is 0 when facing +z and grows to the right. The result lies between -180 and 180
    // degrees, so a difference of two readings holds only if the turn does not cross that edge.
    return std::atan2(f.x, f.z) / eng::kDegToRad;
  }

  eng::InputSystem& input = eng::InputSystem::Of(engine);
  eng::Object* player = nullptr;
  InputMono* mono = nullptr;
  PuppetCtrl* ctrl = nullptr;
};

TEST_F(PlayerInputInBattle, TheLeftStickWalksThePuppetTowardsItsOwnRightWhateverItsFacing) {
  // Turned away from the world axes, so that walking along the world's x axis would fail the
  // direction check.
  player->SetRotation(eng::Quat::Euler(0, 120, 0));
  const eng::Vec3 right = player->Right();
  const eng::Vec3 start = player->Position();
  int pad = input.QueueAddGamepad("pad");
  ASSERT_TRUE(input.QueueControl("<Gamepad>/leftStick", {1, 0}, pad));
  Frames(60);
  EXPECT_EQ(player->GetComponent<eng::PlayerInput>()->CurrentScheme(), "Gamepad") << "the pad took over";
  EXPECT_FLOAT_EQ(mono->moveValue.x, 1.0f);
  eng::Vec3 moved = player->Position() - start;
  // Height is dropped because only the path along the floor is compared.
  moved.y = 0;
  // Also guards the next line, since a zero vector has no direction to normalize.
  ASSERT_GT(moved.Length(), 0.5f);
  // A dot product of 0.99 allows about 8 degrees between the path and the puppet's right.
  EXPECT_GT(eng::Dot(moved.Normalized(), right), 0.99f);
  EXPECT_EQ(ctrl->CurrentState, StateEnum::Walk);
}

TEST_F(PlayerInputInBattle, ReleasingTheMoveKeyWritesZeroAtTheNextStepAndThePuppetSettlesToIdle) {
  Key("w", 1);
  Frames(20);
  // The value travels in two stages: the handler writes moveValue on the input component, then a
  // physics step copies it to the controller.
  EXPECT_EQ(ctrl->inputMoveValue, (eng::Vec2{0, 1}));
  Key("w", 0);
  Frames(1);
  EXPECT_EQ(mono->moveValue, (eng::Vec2{0, 0}));
  // The handler's step may run after the controller's in the same step: the
  // controller sees the zero at the latest one step later.
  Frames(3);
  EXPECT_EQ(ctrl->inputMoveValue, (eng::Vec2{0, 0}));
  EXPECT_EQ(ctrl->CurrentState, StateEnum::Idle);
}

TEST_F(PlayerInputInBattle, QAndETogetherTurnLeftOnlyAndReleasingQTurnsRight) {
  const float start = Yaw_deg();
  Key("q", 1);
  Key("e", 1);
  Frames(1);  // the input phase sets both flags; this frame's turn already uses them
  EXPECT_TRUE(mono->isQPressed && mono->isEPressed);
  Frames(59);
  // With both flags set Q wins and the turns do not cancel out: 60 frames at 60 a second make one
  // second, so -50 degrees.
  EXPECT_NEAR(Yaw_deg() - start, -50.0f, 1.0f) << "50 degrees a second, to the left";
  const float middle = Yaw_deg();
  Key("q", 0);
  Frames(30);
  EXPECT_FALSE(mono->isQPressed);
  // E was held all along and takes over once Q is up: 30 frames are half a second, 0.5 * 50 = 25
  // degrees.
  EXPECT_NEAR(Yaw_deg() - middle, 25.0f, 1.0f);
}

TEST_F(PlayerInputInBattle, WhileTheClockIsStoppedHeldKeysNeitherTurnNorMoveThePuppet) {
  // Input is still read at time scale 0, but turning is scaled by game time and the copy to the
  // controller needs a physics step, so both stand still.
  engine.GetClock().SetTimeScale(0);
  const float yaw = Yaw_deg();
  const eng::Vec3 start = player->Position();
  Key("q", 1);
  Key("w", 1);
  Frames(30);
  EXPECT_TRUE(mono->isQPressed) << "actions still work";
  EXPECT_EQ(mono->moveValue, (eng::Vec2{0, 1}));
  EXPECT_EQ(ctrl->inputMoveValue, (eng::Vec2{0, 0})) << "no physics step copied it";
  EXPECT_FLOAT_EQ(Yaw_deg(), yaw);
  EXPECT_EQ(player->Position(), start);
  engine.GetClock().SetTimeScale(1);
  Frames(10);
  // Q is still held, so the turn to the left begins as soon as time runs again.
  EXPECT_LT(Yaw_deg(), yaw);
}

TEST_F(PlayerInputInBattle, EachAttackKeySendsItsNumber) {
  struct Case {
    const char* key;
    int number;
  };
  for (Case c : {Case{"j", 1}, Case{"k", 2}, Case{"l", 3}, Case{"i", 0}, Case{"comma", 4}}) {
    // Cleared by hand, because the flag left by the previous key would make the check below pass
    // without a new attack.
    ctrl->isAttacking = false;
    Key(c.key, 1);
    Frames(1);
    EXPECT_EQ(mono->attackInt, c.number) << c.key;
    EXPECT_EQ(ctrl->attackInt, c.number) << c.key;
    EXPECT_TRUE(ctrl->isAttacking) << c.key;
    // Released and given a frame, so that each case is a fresh press with no other attack key
    // down.
    Key(c.key, 0);
    Frames(1);
  }
}

TEST_F(PlayerInputInBattle, AnAttackKeyDuringTheHitReactionIsRefusedByTheController) {
  eng::Animator* animator = ctrl->AC.Get();
  ASSERT_TRUE(animator);
  // Read before the hit, so the last check shows that neither the reaction nor the refused attack
  // changed the animator's number.
  const int before = animator->GetInteger("AttackInt");
  ctrl->PuppetHit();
  Key("k", 1);
  Frames(1);
  EXPECT_EQ(mono->attackInt, 2);
  // The controller records the number even when it refuses; the refusal shows in the attack flag
  // and in the animator.
  EXPECT_EQ(ctrl->attackInt, 2);
  EXPECT_FALSE(ctrl->isAttacking);
  EXPECT_EQ(animator->GetInteger("AttackInt"), before);
}

TEST_F(PlayerInputInBattle, AnInputMonoWithoutAControllerLogsOnceAndDrivesNothing) {
  eng::LogCapture log;
  // Taken away after start-up, so the handler meets the missing controller only when the key
  // arrives.
  mono->puppetCtrl = nullptr;
  Key("j", 1);
  Frames(5);
  EXPECT_EQ(mono->attackInt, 1);
  // Five frames pass but a single error is allowed: a missing controller must not fill the log.
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
}

TEST(PlayerInputEvents, BadEntriesAreOneErrorEachAndTheGoodOnesWork) {
  eng::AudioSystem::UseSilentDevice(true);
  RegisterGameTypes();
  eng::Engine engine(ProjectAssets());
  eng::LogCapture log;
  eng::Object* o = engine.CreateObject("P");
  // The target gets an InputMono but no PuppetCtrl, which is what makes the third entry below
  // fail.
  auto* mono = o->AddComponent<InputMono>();
  engine.BeginBatch();  // fields before OnCreate, as a scene file sets them
  eng::Object* holder = engine.CreateObject("Holder", o);
  auto* pi = holder->AddComponent<eng::PlayerInput>();
  pi->actions = "Input/UserController";
  pi->defaultMap = "PlayerActionMap";
  pi->target = o;
  // Only the first entry is good. The others name an action that does not exist, a component the
  // target lacks, a handler that does not exist, and leave out the arrow.
  pi->events = {"Move -> InputMono.Move", "Jump -> InputMono.Move", "Move -> PuppetCtrl.Move",
                "Move -> InputMono.Fly", "Move InputMono"};
  engine.EndBatch();
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 4u);
  for (const char* part : {"no action \"Jump\"", "no PuppetCtrl", "no action handler \"Fly\"", "is not \"ACTION"})
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, part)) << part;
  eng::InputSystem::Of(engine).QueueControl("<Keyboard>/d", 1.0f);
  engine.RunFrame(1.0f / 60.0f);
  // The D key gives x = 1, so the good entry was bound although four others in the same list
  // failed.
  EXPECT_EQ(mono->moveValue, (eng::Vec2{1, 0}));
  holder->SetActive(false);  // detaches, then disables: no canceled callback reaches the handler
  // The key is still down when the holder goes inactive, so a canceled callback would have written
  // zero here.
  EXPECT_EQ(mono->moveValue, (eng::Vec2{1, 0}));
}

}  // namespace
