// The on-screen stick and touchpad on the UI's pointer and drag events, and
// touch play in the battle: the on-screen controls drive the player's
// puppet through the actions, two fingers at once.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/player_input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "game/combat/PuppetCtrl.h"
#include "game/input/InputMono.h"
#include "game/input/StickController.h"
#include "game/input/Touchpad.h"
#include "tests/support/game_fixture.h"

namespace {

// Plays made-up pointer events into the UI's event system, steps frames and reads what the
// on-screen controls publish. The first fixture builds a bare canvas with one stick and one pad,
// so offsets, decay and timeouts can be checked as plain numbers. The second loads the battle
// scene and follows the same kind of touches through the input actions to the player's puppet. The
// widgets do part of their work per frame, so a check normally comes after at least one Frames
// call.
constexpr float kFrame_s = 1.0f / 60.0f;

// A canvas at the reference resolution with a 100-unit knob centred at
// (300, 300) and a touchpad over (600..1200, 100..700).
class TouchWidgets : public GameFixture {
 protected:
  void SetUp() override {
    eng::Object* canvas = engine.CreateObject("Canvas");
    canvas->AddComponent<eng::Canvas>();
    knob = Rect(canvas, "Knob", {300, 300}, {100, 100})->AddComponent<StickController>();
    pad = Rect(canvas, "Pad", {900, 400}, {600, 600})->AddComponent<Touchpad>();
    // There is no puppet on this canvas, so the pad's own object serves as its Player.
    pad->Player = pad->Owner();
    // With no threshold a drag starts at the first move, so steps as small as 10 units count in
    // full.
    events().drag_threshold = 0;
    // The tests read originPos and the pad's axes straight after SetUp, so the components get a
    // frame to initialise first.
    Frames(1);
  }
  // Both anchors sit on the parent's (0, 0) corner, which makes anchored_position a plain canvas
  // coordinate: the knob asked for at (300, 300) reports that same originPos.
  eng::Object* Rect(eng::Object* parent, const char* name, eng::Vec2 centre, eng::Vec2 size) {
    eng::Object* o = engine.CreateObject(name, parent);
    auto* rt = o->AddComponent<eng::RectTransform>();
    rt->anchor_min = rt->anchor_max = {0, 0};
    rt->anchored_position = centre;
    rt->size = size;
    o->AddComponent<eng::UiImage>();
    return o;
  }
  eng::EventSystem& events() { return eng::UiSystem::Of(engine).Events(); }
  eng::Vec2 KnobCentre() const { return knob->GetComponent<eng::RectTransform>()->Rect().Center(); }
  // H and V follow the axis pointers unchecked, so they may be used only once the pad has its
  // axes.
  float H() const { return pad->_horizintalAxis->Value; }
  float V() const { return pad->_verticalAxis->Value; }

  StickController* knob = nullptr;
  Touchpad* pad = nullptr;
};

// The direction is the finger's offset over the radius of 100: at 350 it is 50 / 100 = 0.5, and at
// 450 it is capped at 1 with the knob held on the ring at 400.
TEST_F(TouchWidgets, TheKnobFollowsWithinTheRingStaysOnItFartherAndFreezesBeyondTwiceItsRadius) {
  EXPECT_EQ(knob->originPos, (eng::Vec3{300, 300, 0}));
  EXPECT_EQ(knob->radius, 100.0f);
  events().PointerDown(1, {300, 300});
  struct Case {
    float finger_x;
    eng::Vec3 dire;
    float knob_x;
  };
  // The order of the rows matters, as a frozen knob keeps the previous row's values. At 550
  // capping and freezing look alike; only 700, coming after 280, proves the freeze, since capping
  // would give 1 and 400 instead of -0.2 and 280.
  for (Case c : {Case{350, {0.5f, 0, 0}, 350}, Case{450, {1, 0, 0}, 400}, Case{550, {1, 0, 0}, 400},
                 Case{280, {-0.2f, 0, 0}, 280}, Case{700, {-0.2f, 0, 0}, 280}}) {
    events().PointerMove(1, {c.finger_x, 300});
    Frames(1);
    EXPECT_NEAR(knob->dire.x, c.dire.x, 1e-5f) << "finger at " << c.finger_x;
    EXPECT_NEAR(KnobCentre().x, c.knob_x, 1e-3f) << "finger at " << c.finger_x;
  }
  // The lift comes while the knob is frozen, and it must still spring back to its origin.
  events().PointerUp(1, {700, 300});
  Frames(1);
  EXPECT_EQ(knob->dire, (eng::Vec3{}));
  EXPECT_NEAR(KnobCentre().x, 300, 1e-3f);
}

TEST_F(TouchWidgets, AHorizontalPadWritesOnlyTheHorizontalValue) {
  pad->ControlMoveAxis = ControlMovementDirection::Horizontal;
  events().PointerDown(1, {800, 400});
  // The finger moves by (12, -5); the -5 must leave no trace in the vertical value.
  events().PointerMove(1, {812, 395});
  Frames(1);
  EXPECT_EQ(H(), 12.0f);
  EXPECT_EQ(V(), 0.0f);
  EXPECT_EQ(pad->_horizintalAxis->Name, "Horizontal");
}

// The factor per frame is 1 - 3 / 60 = 0.95. H goes from 10 to 9.5 in the first frame after the
// lift, and V from 20 through 19 to 18.05 in the second.
TEST_F(TouchWidgets, AfterTheFingerLiftsInertiaDecaysEachValueByFrictionTimesFrameTime) {
  events().PointerDown(1, {800, 400});
  events().PointerMove(1, {810, 420});
  Frames(1);
  EXPECT_EQ(H(), 10.0f);
  EXPECT_EQ(V(), 20.0f);
  EXPECT_NEAR(pad->aimPoint.x, 3.0f, 1e-5f);
  events().PointerUp(1, {810, 420});
  Frames(1);
  EXPECT_NEAR(H(), 10.0f * (1 - 3 * kFrame_s), 1e-4f) << "5 % a frame at 60 frames a second";
  Frames(1);
  EXPECT_NEAR(V(), 20.0f * (1 - 3 * kFrame_s) * (1 - 3 * kFrame_s), 1e-4f);

  pad->PreserveInertia = false;
  // Press, move and lift all arrive before the next frame, so that single frame must already show
  // zero.
  events().PointerDown(1, {800, 400});
  events().PointerMove(1, {810, 400});
  events().PointerUp(1, {810, 400});
  Frames(1);
  EXPECT_EQ(H(), 0.0f) << "without inertia the values drop at once";
}

TEST_F(TouchWidgets, AFingerHeldStillForThreeFramesZeroesBothValues) {
  events().PointerDown(1, {800, 400});
  events().PointerMove(1, {810, 410});
  // This frame takes in the move itself and does not count as still; the count of three starts
  // with the next one.
  Frames(1);
  Frames(2);
  EXPECT_EQ(H(), 10.0f) << "two still frames keep the values";
  Frames(1);
  EXPECT_EQ(H(), 0.0f);
  EXPECT_EQ(V(), 0.0f);
  // Zeroed values do not mean a release: the finger is still down.
  EXPECT_TRUE(pad->_isCurrentlyTweaking);
}

TEST_F(TouchWidgets, ALongDragStopsThePerFrameWorkUntilTheNextPress) {
  events().PointerDown(1, {700, 400});
  events().PointerMove(1, {1150, 400});
  events().PointerUp(1, {1150, 400});
  Frames(5);
  // Five frames of inertia would have left about 348, so an exact 450 shows that the per-frame
  // work has stopped.
  EXPECT_EQ(H(), 450.0f) << "no decay after a 450-unit drag";
  events().PointerDown(1, {700, 400});
  events().PointerUp(1, {700, 400});
  Frames(1);
  // Asks only for a drop; a single decay step would already give 427.5.
  EXPECT_LT(H(), 450.0f) << "a new press resets the distance";
}

TEST_F(TouchWidgets, TheReleaseRoutineForgetsAFingerEveryTwoSecondsOfGameTimeButNotWhileStopped) {
  events().PointerDown(1, {800, 400});
  Frames(1);
  engine.GetClock().SetTimeScale(0);
  events().PointerMove(1, {810, 400});
  events().PointerUp(1, {810, 400});
  // At 60 frames a second this is over three seconds of real time, more than the routine's two, so
  // only the stopped clock can explain the unchanged value.
  Frames(200);
  EXPECT_EQ(H(), 10.0f) << "no inertia while the clock stands";
  events().PointerDown(1, {800, 400});
  Frames(200);
  EXPECT_TRUE(pad->_isCurrentlyTweaking) << "no release while the clock stands";
  engine.GetClock().SetTimeScale(1);
  // 125 frames are about 2.08 s of game time, just past the two-second mark. The finger was never
  // lifted, so the routine alone clears the flag.
  Frames(125);
  EXPECT_FALSE(pad->_isCurrentlyTweaking);
  EXPECT_EQ(H(), 0.0f);
}

// --- touch play in the battle --------------------------------------------------------------

class TouchPlay : public GameFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.Scenes().LoadNow(2));
    player = engine.Find("Player");
    // With the opponents inactive, none of their blows can disturb the walk or the strike being
    // measured.
    for (const char* name : {"Opponent1", "Opponent2", "Opponent3"}) engine.Find(name)->SetActive(false);
    Frames(30);
  }
  eng::EventSystem& events() { return eng::UiSystem::Of(engine).Events(); }
  eng::Object* player = nullptr;
};

TEST_F(TouchPlay, OneFingerOnTheStickWalksWhileASecondStrikes) {
  PuppetCtrl* ctrl = player->GetComponent<PuppetCtrl>();
  const float start_z = player->Position().z;
  events().PointerDown(1, {200, 200});  // the stick's knob
  events().PointerMove(1, {200, 260});
  events().PointerMove(1, {200, 330});  // full deflection, up: forward
  Frames(30);
  // The on-screen stick counts as gamepad input, so using it switches the player's control scheme.
  EXPECT_EQ(player->GetComponent<eng::PlayerInput>()->CurrentScheme(), "Gamepad");
  EXPECT_GT(ctrl->inputMoveValue.y, 0.99f);
  // A pointer id of its own keeps this press apart from finger 1, whose drag must go on.
  events().PointerDown(2, {1334 - 390, 95});  // "J", while the stick is held
  Frames(1);
  EXPECT_EQ(ctrl->attackInt, 1);
  EXPECT_TRUE(ctrl->isAttacking);
  events().PointerUp(2, {1334 - 390, 95});
  EXPECT_GT(player->Position().z - start_z, 0.3f);
  events().PointerUp(1, {200, 330});
  Frames(3);
  EXPECT_EQ(player->GetComponent<InputMono>()->moveValue, (eng::Vec2{0, 0}));
  // The keyboard takes over again at its first key.
  eng::InputSystem::Of(engine).QueueControl("<Keyboard>/d", 1.0f);
  // One frame is enough for both the scheme switch and the new move value; the key must not be
  // spent on the switch alone.
  Frames(1);
  EXPECT_EQ(player->GetComponent<eng::PlayerInput>()->CurrentScheme(), "KeyboardAndMouse");
  EXPECT_EQ(player->GetComponent<InputMono>()->moveValue, (eng::Vec2{1, 0}));
}

}  // namespace
