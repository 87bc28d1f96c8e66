// Input actions: phases of button and value actions, composites, processors,
// the Tap interaction, control schemes, hot-plug, bad assets, re-entrant callbacks.
#include <gtest/gtest.h>

#include <utility>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/actions.h"
#include "engine/input/input.h"

namespace {

// Tests parse a JSON action asset, queue control changes on input devices, step the engine, and
// compare the phases that the actions' callbacks delivered. The fixture attaches a recorder to
// every action of map "M" before a test adds callbacks of its own. Queued changes take effect in
// the input phase of the next Frame, and the asset has to be enabled for its actions to report
// anything. Phases removes what it returns, so each check sees what arrived since the previous
// one. The ActionAssets tests work without the fixture and cover bad documents and assets that
// live without an engine.
constexpr float kFrame_s = 1.0f / 60.0f;

// One map "M" with the actions the cases use.
constexpr const char* kAsset = R"json({
  "name": "Test",
  "controlSchemes": [
    {"name": "Gamepad", "bindingGroup": "Gamepad", "devices": [{"path": "<Gamepad>"}]},
    {"name": "KeyboardAndMouse", "bindingGroup": "KeyboardAndMouse",
     "devices": [{"path": "<Keyboard>"}, {"path": "<Mouse>"}]}],
  "maps": [{"name": "M", "actions": [
      {"name": "Fire", "type": "Button", "processors": "AxisDeadzone"},
      {"name": "Move", "type": "Value", "expectedControlType": "Vector2", "initialStateCheck": true},
      {"name": "Turn", "type": "Value", "expectedControlType": "Button", "processors": "AxisDeadzone",
       "initialStateCheck": true},
      {"name": "Look", "type": "Value", "expectedControlType": "Axis", "initialStateCheck": true},
      {"name": "Copy", "type": "Button"},
      {"name": "Click", "type": "Button"},
      {"name": "Any", "type": "Button"}],
    "bindings": [
      {"action": "Fire", "path": "<Keyboard>/j", "groups": ["KeyboardAndMouse"]},
      {"action": "Fire", "path": "<Gamepad>/rightTrigger", "groups": ["Gamepad"]},
      {"action": "Move", "composite": "2DVector", "name": "WASD", "parts": [
         {"part": "up", "path": "<Keyboard>/w", "groups": ["KeyboardAndMouse"]},
         {"part": "down", "path": "<Keyboard>/s"}, {"part": "left", "path": "<Keyboard>/a"},
         {"part": "right", "path": "<Keyboard>/d"}]},
      {"action": "Move", "path": "<Gamepad>/leftStick", "groups": ["Gamepad"]},
      {"action": "Turn", "path": "<Keyboard>/q", "groups": "KeyboardAndMouse"},
      {"action": "Turn", "path": "<Gamepad>/rightStick/left", "groups": "Gamepad"},
      {"action": "Look", "path": "<Mouse>/delta/x", "processors": "Scale(factor=0.1)"},
      {"action": "Copy", "composite": "OneModifier", "parts": [
         {"part": "modifier", "path": "<Keyboard>/ctrl"}, {"part": "binding", "path": "<Keyboard>/c"}]},
      {"action": "Click", "path": "<Mouse>/leftButton", "interactions": "Tap"},
      {"action": "Any", "path": "*/{Back}"}]}]})json";

// A copy of what one callback saw. The value is read during the callback, so later changes to the
// action do not alter it.
struct Call {
  std::string action;
  eng::ActionPhase phase;
  eng::Vec2 value;
};

class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    asset = eng::InputActionAsset::Parse(kAsset, "Test");
    ASSERT_TRUE(asset);
    for (const auto& a : asset->FindMap("M")->actions()) Record(*a);
  }
  void Record(eng::InputAction& a) {
    // The lambda refers to the action that holds it in its callback lists, and one recorder serves
    // all three phases.
    auto rec = [this, &a](const eng::ActionContext& c) { calls.push_back({a.name(), c.phase(), c.ReadVector2()}); };
    a.started.Add(rec);
    a.performed.Add(rec);
    a.canceled.Add(rec);
  }
  // A failed ASSERT leaves this helper, not the calling test, so the test goes on after an unknown
  // path.
  void Set(const char* path, eng::Vec2 v, int device = -1) { ASSERT_TRUE(input.QueueControl(path, v, device)); }
  // One-dimensional controls travel in x, with y left at 0.
  void Set(const char* path, float v, int device = -1) { Set(path, eng::Vec2{v, 0}, device); }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) engine.RunFrame(kFrame_s);
  }
  // The phases delivered to one action since the last look at it.
  std::vector<eng::ActionPhase> Phases(const std::string& action) {
    std::vector<eng::ActionPhase> out;
    for (const Call& c : calls)
      if (c.action == action) out.push_back(c.phase);
    // Drops this action's calls and keeps those of other actions. Checks on calls.size() therefore
    // count whatever has not been collected yet, for all actions together.
    std::erase_if(calls, [&](const Call& c) { return c.action == action; });
    return out;
  }
  // Dereferences the lookup unchecked, so the name must be one in the asset and the asset must
  // still exist.
  eng::InputAction& A(const char* name) { return *asset->FindAction(name); }

  eng::Engine engine;
  eng::InputSystem& input = eng::InputSystem::Of(engine);
  std::unique_ptr<eng::InputActionAsset> asset;
  std::vector<Call> calls;
};

using P = eng::ActionPhase;
using Seq = std::vector<P>;

TEST_F(Actions, AButtonStartsAndPerformsOnPressDoesNothingWhileHeldAndCancelsOnRelease) {
  asset->Enable();
  Set("<Keyboard>/j", 1);
  EXPECT_TRUE(Phases("Fire").empty()) << "nothing happens before the input phase";
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Started, P::Performed}));
  EXPECT_TRUE(A("Fire").IsPressed());
  // The key stays down without any new event, and a held button must not perform again.
  Frame(3);
  EXPECT_TRUE(Phases("Fire").empty());
  Set("<Keyboard>/j", 0);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Canceled}));
  // Canceled is delivered as a callback, but the action then rests in Waiting.
  EXPECT_EQ(A("Fire").phase(), P::Waiting);
}

TEST_F(Actions, AButtonOnATriggerPerformsOnlyPastThePressPointAndOncePerPress) {
  asset->UseControlScheme("Gamepad");
  int pad = input.QueueAddGamepad("pad");
  asset->Enable();
  Frame();
  Set("<Gamepad>/rightTrigger", 0.3f, pad);  // deadzone: (0.3 - 0.125) / 0.8 = 0.22
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Started}));
  // (0.8 - 0.125) / 0.8 = 0.84, past the press point. Started was delivered for the lighter pull,
  // so Performed comes alone.
  Set("<Gamepad>/rightTrigger", 0.8f, pad);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Performed}));
  Set("<Gamepad>/rightTrigger", 0.9f, pad);
  Frame();
  EXPECT_TRUE(Phases("Fire").empty()) << "performed once per press";
  Set("<Gamepad>/rightTrigger", 0.0f, pad);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Canceled}));
}

TEST_F(Actions, AValueActionPerformsOnEveryChangeAndCancelsAtRest) {
  asset->UseControlScheme("Gamepad");
  int pad = input.QueueAddGamepad("pad");
  asset->Enable();
  Frame();
  Set("<Gamepad>/leftStick", {1, 0}, pad);
  Frame();
  // Started and Performed, in that order, so index 1 is the performed call. This has to be looked
  // at before Phases removes both.
  ASSERT_EQ(calls.size(), 2u);
  // Full deflection gives (1 - 0.125) / 0.8 = 1.09, which the stick's dead zone limits to 1.
  EXPECT_FLOAT_EQ(calls[1].value.x, 1.0f);
  EXPECT_EQ(Phases("Move"), (Seq{P::Started, P::Performed}));
  Frame();
  EXPECT_TRUE(Phases("Move").empty()) << "no change, no callback";
  // The stick goes from right to down without a phase at rest in between, so the action stays in
  // progress and performs again without a new Started.
  Set("<Gamepad>/leftStick", {0, -1}, pad);
  Frame();
  EXPECT_EQ(Phases("Move"), (Seq{P::Performed}));
  // The deflection is about 0.07 long, below the lower edge of 0.125.
  Set("<Gamepad>/leftStick", {0.05f, 0.05f}, pad);  // inside the stick's dead zone: at rest
  Frame();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].value, (eng::Vec2{0, 0}));
  EXPECT_EQ(Phases("Move"), (Seq{P::Canceled}));
}

TEST_F(Actions, AHeldControlWhenEnabledActsOnlyWithTheInitialStateCheck) {
  Set("<Keyboard>/j", 1);
  Set("<Keyboard>/d", 1);
  // Applies both key presses to the keyboard while the asset is still disabled, so Enable meets
  // keys that are already down.
  Frame();
  asset->Enable();
  Frame();
  EXPECT_TRUE(Phases("Fire").empty()) << "a button ignores a key held before it was enabled";
  EXPECT_EQ(Phases("Move"), (Seq{P::Started, P::Performed}));
  // A release seen while enabled makes the following press a new one, which the button does act
  // on.
  Set("<Keyboard>/j", 0);
  Frame();
  Set("<Keyboard>/j", 1);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Started, P::Performed}));
}

TEST_F(Actions, TheKeyCompositeGivesANormalisedDirection) {
  asset->Enable();
  struct Case {
    std::vector<const char*> keys;
    eng::Vec2 expected;
  };
  // Two keys at right angles give (1, 1), of length 1.414. Scaled to length 1, each component is
  // 0.707.
  const float d = std::sqrt(0.5f);
  // Opposite keys cancel: "w" with "s" gives zero, and adding "d" leaves (1, 0) at full length.
  const Case cases[] = {{{"w"}, {0, 1}},      {{"d"}, {1, 0}},        {{"a", "s"}, {-d, -d}},
                        {{"w", "d"}, {d, d}}, {{"w", "s"}, {0, 0}}, {{"w", "s", "d"}, {1, 0}}};
  for (const Case& c : cases) {
    // Releases all four keys, then presses the ones wanted, in a single phase. A key in both lists
    // gets 0 and then 1, and the later change stands, so nothing carries over from the case
    // before.
    for (const char* k : {"w", "a", "s", "d"}) Set((std::string("<Keyboard>/") + k).c_str(), 0);
    for (const char* k : c.keys) Set((std::string("<Keyboard>/") + k).c_str(), 1);
    Frame();
    eng::Vec2 v = A("Move").ReadVector2();
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.keys.size() << " keys, first " << c.keys[0];
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.keys.size() << " keys, first " << c.keys[0];
  }
}

TEST_F(Actions, TheAxisDeadzoneMapsItsBandToZeroToOneAndScaleMultiplies) {
  int pad = input.QueueAddGamepad("pad");
  asset->Enable();
  Frame();
  struct Case {
    float in, out;
  };
  // Turn reads rightStick/left through the stick's dead zone, then AxisDeadzone:
  // drive the stick's raw value so the first stage gives `in`.
  for (Case c : {Case{0.1f, 0}, Case{0.125f, 0}, Case{0.525f, 0.5f}, Case{0.925f, 1}, Case{1, 1}}) {
    // For in = 0.525 the raw value is 0.545. The stick's dead zone turns that back into 0.525, and
    // AxisDeadzone then gives (0.525 - 0.125) / 0.8 = 0.5.
    float raw = c.in <= 0 ? 0 : 0.125f + c.in * 0.8f;  // inverse of the stick's own dead zone
    // Pushed to negative x, because the binding reads the stick's left half, which counts leftward
    // travel as positive.
    Set("<Gamepad>/rightStick", {-raw, 0}, pad);
    Frame();
    EXPECT_NEAR(A("Turn").ReadFloat(), c.out, 1e-4f) << "in " << c.in;
  }
  Set("<Mouse>/delta", {30, 0});
  Frame();
  EXPECT_NEAR(A("Look").ReadFloat(), 3.0f, 1e-5f) << "Scale(factor=0.1) on the mouse's x delta";
  Frame();
  EXPECT_EQ(A("Look").ReadFloat(), 0.0f) << "deltas last one input phase";
}

TEST_F(Actions, OneModifierNeedsTheModifierAndEitherSideHoldsIt) {
  asset->Enable();
  Set("<Keyboard>/c", 1);
  Frame();
  EXPECT_TRUE(Phases("Copy").empty());
  // Lets go of "c" so that its next press arrives with the modifier already down.
  Set("<Keyboard>/c", 0);
  // The binding's path says "ctrl", and the right-hand key alone satisfies it.
  Set("<Keyboard>/rightCtrl", 1);
  Frame();
  Set("<Keyboard>/c", 1);
  Frame();
  EXPECT_EQ(Phases("Copy"), (Seq{P::Started, P::Performed}));
}

TEST_F(Actions, TapPerformsOnAQuickReleaseAndCancelsWhenHeldTooLong) {
  asset->Enable();
  Set("<Mouse>/leftButton", 1);
  Frame();
  // Released one frame after the press, about 17 ms, which is short enough for a tap.
  Set("<Mouse>/leftButton", 0);
  Frame();
  EXPECT_EQ(Phases("Click"), (Seq{P::Started, P::Performed}));
  Set("<Mouse>/leftButton", 1);
  Frame();
  // With the frame before it the button is held for 21 frames, 0.35 s. The phases are read after
  // the release, so the test does not fix whether the cancel comes at the time limit or at the
  // release.
  Frame(20);  // a third of a second
  Set("<Mouse>/leftButton", 0);
  Frame();
  EXPECT_EQ(Phases("Click"), (Seq{P::Started, P::Canceled}));
}

TEST_F(Actions, AUsageReachesEveryDeviceThatHasIt) {
  int pad = input.QueueAddGamepad("pad");
  asset->Enable();
  Set("<Keyboard>/escape", 1);
  Frame();
  Set("<Keyboard>/escape", 0);
  Frame();
  // A second device with the same usage. Escape is up again by now, so this counts as a new press
  // of the same action.
  Set("<Gamepad>/buttonEast", 1, pad);
  Frame();
  // There is no closing Canceled because buttonEast is still held.
  EXPECT_EQ(Phases("Any"), (Seq{P::Started, P::Performed, P::Canceled, P::Started, P::Performed}));
}

TEST_F(Actions, AControlSchemeLimitsDevicesAndGroupsButNotUngroupedBindings) {
  int pad = input.QueueAddGamepad("pad");
  asset->UseControlScheme("Gamepad");
  asset->Enable();
  Set("<Keyboard>/j", 1);
  Frame();
  EXPECT_TRUE(Phases("Fire").empty()) << "the keyboard is not a device of the Gamepad scheme";
  // Starts the press from the trigger while "j" is physically down but not counted.
  Set("<Gamepad>/rightTrigger", 1, pad);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Started, P::Performed}));

  // Switches schemes on an enabled asset in the middle of a press. Fire loses the trigger and
  // gains "j" in the same step, so it stays pressed and delivers nothing.
  asset->UseControlScheme("KeyboardAndMouse");
  Set("<Keyboard>/s", 1);  // an ungrouped part of the WASD composite
  Frame();
  EXPECT_TRUE(Phases("Fire").empty()) << "the key held already keeps the press going";
  EXPECT_LT(A("Move").ReadVector2().y, -0.99f);
  // The release of "j" ends the press even though the trigger still reads 1.
  Set("<Keyboard>/j", 0);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Canceled})) << "the trigger, still held, no longer counts";
  // The asset defines two schemes, and a name outside them is reported through the return value.
  EXPECT_FALSE(asset->UseControlScheme("Touch"));
}

TEST_F(Actions, AGamepadUnpluggedMidPressCancelsItsActions) {
  int pad = input.QueueAddGamepad("pad");
  asset->Enable();
  // The gamepad itself is still waiting in the queue. Changes queued after it reach it in the same
  // frame, so its id can be used straight away.
  Set("<Gamepad>/leftStick", {0, 1}, pad);
  Set("<Gamepad>/rightTrigger", 1, pad);
  Frame();
  calls.clear();
  // No release is queued for the stick or the trigger: removing the device is what brings both
  // actions back to rest.
  input.QueueRemoveDevice(pad);
  Frame();
  EXPECT_EQ(Phases("Move"), (Seq{P::Canceled}));
  calls.clear();
  EXPECT_EQ(input.FindDevice(pad), nullptr);
  // Fire was in progress too. Its phase is checked here because its calls have just been cleared.
  EXPECT_EQ(A("Fire").phase(), P::Waiting);
}

TEST_F(Actions, DisablingCancelsActionsInProgressAtOnce) {
  asset->Enable();
  Set("<Keyboard>/j", 1);
  Frame();
  calls.clear();
  // Canceled is delivered inside this call, before any frame runs, and the phase becomes Disabled,
  // not Waiting.
  asset->Disable();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Canceled}));
  EXPECT_EQ(A("Fire").phase(), P::Disabled);
  // "j" is still held, but a disabled map delivers nothing for it.
  Frame();
  EXPECT_TRUE(calls.empty());
}

TEST_F(Actions, ACallbackMayDisableTheMapOrDestroyTheAsset) {
  asset->Enable();
  // Added after the recorder, so Started is on record before the map goes off. Disable then
  // cancels Fire from inside its own Started callback.
  A("Fire").started.Add([this](const eng::ActionContext&) { asset->FindMap("M")->Disable(); });
  Set("<Keyboard>/j", 1);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Started, P::Canceled})) << "no performed after the disable";
  asset->Enable();
  // Brings Fire to rest before the second half, so that the next key sets off Move alone.
  Set("<Keyboard>/j", 0);
  Frame();
  // Destroys the action that is making this very call, together with its callback lists and the
  // rest of the map. Evaluation has to stop there and not go on to Performed.
  A("Move").started.Add([this](const eng::ActionContext&) { asset.reset(); });
  Set("<Keyboard>/w", 1);
  Frame();  // must not touch the destroyed actions
  EXPECT_FALSE(asset);
  // One more phase shows that the input system keeps no hold on the destroyed map.
  Frame();
}

// Maps are evaluated only when something could change their actions. A map
// switched off and on by a callback in mid-evaluation is evaluated whole again
// in that phase, and later phases with nothing moved deliver nothing.
TEST_F(Actions, AMapSwitchedOffAndOnByACallbackTakesUpHeldControlsOnce) {
  asset->Enable();
  bool once = true;
  // Turn comes after Move: switching the map from Turn's callback resets Move,
  // which was evaluated already in that phase.
  A("Turn").started.Add([this, &once](const eng::ActionContext&) {
    // exchange returns the old value and leaves false, so the switch happens once. Without it,
    // enabling the map with "q" held would start Turn again, which would switch the map again
    // without end.
    if (!std::exchange(once, false)) return;
    asset->FindMap("M")->Disable();
    asset->FindMap("M")->Enable();
  });
  Set("<Keyboard>/d", 1);
  Set("<Keyboard>/q", 1);
  Frame();
  // The first pair comes from the normal evaluation, Canceled from Disable, and the second pair
  // from the repeated evaluation, in which "d" is still down and Move has the initial state check.
  EXPECT_EQ(Phases("Move"), (Seq{P::Started, P::Performed, P::Canceled, P::Started, P::Performed}));
  Frame(3);
  EXPECT_TRUE(Phases("Move").empty());
  // A value action that is held without changing stays in Performed and does not fall back to
  // Waiting.
  EXPECT_EQ(A("Move").phase(), P::Performed);
  Set("<Keyboard>/d", 0);
  Frame();
  EXPECT_EQ(Phases("Move"), (Seq{P::Canceled}));
}

TEST_F(Actions, ScheduledChangesApplyAtTheirGameTime) {
  asset->Enable();
  // Times are in seconds of game time: 0.5 s x 60 is frame 30 and 0.6 s x 60 is frame 36.
  ASSERT_TRUE(input.ScheduleControl(0.5, "<Keyboard>/j", {1, 0}));
  ASSERT_TRUE(input.ScheduleControl(0.6, "<Keyboard>/j", {0, 0}));
  int pressed_frame = 0, released_frame = 0;
  for (int f = 1; f <= 60; ++f) {
    Frame();
    for (const Call& c : calls) {
      if (c.phase == P::Performed) pressed_frame = f;
      if (c.phase == P::Canceled) released_frame = f;
    }
    // Cleared each frame, so a phase found by the loop is credited to the frame that delivered it.
    calls.clear();
  }
  EXPECT_EQ(pressed_frame, 30);
  EXPECT_EQ(released_frame, 36);
  // A change leaves the schedule once it has been applied.
  EXPECT_EQ(input.PendingScheduled(), 0u);
}

TEST_F(Actions, SdlEventsAreQueuedAndReadInTheInputPhase) {
  asset->Enable();
  // Zero-initialised, so the repeat field starts at 0 and the first key event counts as a real
  // press.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_J;
  input.HandleSdlEvent(e);
  EXPECT_TRUE(calls.empty());
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Started, P::Performed}));
  e.key.repeat = 1;  // auto-repeat is not a new press
  // The same key-down event, now marked as a repeat, while the action is still in progress from
  // the first.
  input.HandleSdlEvent(e);
  Frame();
  EXPECT_TRUE(calls.empty());
  e.type = SDL_KEYUP;
  e.key.repeat = 0;
  input.HandleSdlEvent(e);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 40;
  motion.motion.y = 30;
  motion.motion.xrel = 20;
  // Sent twice in one phase. The position is absolute and stays (40, 30), while the relative
  // motion sums to 20 + 20 = 40.
  input.HandleSdlEvent(motion);
  input.HandleSdlEvent(motion);
  Frame();
  EXPECT_EQ(Phases("Fire"), (Seq{P::Canceled}));
  EXPECT_EQ(input.FirstDevice(eng::DeviceKind::Mouse)->Read("position"), (eng::Vec2{40, 30}));
  EXPECT_EQ(input.FirstDevice(eng::DeviceKind::Mouse)->Read("delta"), (eng::Vec2{40, 0})) << "deltas add up";
}

TEST_F(Actions, InjectedTouchesAreReadLikeAnyControl) {
  // Touch controls are named by slot, and each slot has its own press and position.
  Set("<Touchscreen>/touch1/press", 1);
  Set("<Touchscreen>/touch1/position", {100, 200});
  Frame();
  const eng::InputDevice* touch = input.FirstDevice(eng::DeviceKind::Touchscreen);
  EXPECT_EQ(touch->Read("touch1/press").x, 1.0f);
  EXPECT_EQ(touch->Read("touch1/position"), (eng::Vec2{100, 200}));
  // Calls QueueControl directly because the Set helper asserts success. The same pattern is valid
  // in a binding, where it may match several devices.
  EXPECT_FALSE(input.QueueControl("*/{Back}", 1.0f)) << "an injection names one device kind";
}

// Per-frame controls read zero from the phase after the one that wrote them,
// on each device alone and with another device written in between.
TEST_F(Actions, PerFrameControlsReadZeroAPhaseAfterTheirWrite) {
  struct Case {
    // The full path is for queueing. The control field holds the same name without the device
    // part, as Read expects it.
    const char* path;
    eng::DeviceKind kind;
    const char* control;
  };
  const Case cases[] = {{"<Mouse>/delta", eng::DeviceKind::Mouse, "delta"},
                        {"<Mouse>/scroll", eng::DeviceKind::Mouse, "scroll"},
                        {"<Touchscreen>/touch0/delta", eng::DeviceKind::Touchscreen, "touch0/delta"}};
  for (const Case& c : cases) {
    // Fetched once and read across several frames, so the device object must stay where it is
    // between phases.
    const eng::InputDevice* device = input.FirstDevice(c.kind);
    Set(c.path, {5, -3});
    Frame();
    EXPECT_EQ(device->Read(c.control), (eng::Vec2{5, -3})) << c.path;
    Frame();
    EXPECT_EQ(device->Read(c.control), eng::Vec2{}) << c.path << ": after a phase with nothing written";
    Set(c.path, {2, 1});
    Frame();
    Set("<Keyboard>/w", 1);  // another device written in the phase that clears
    Frame();
    EXPECT_EQ(device->Read(c.control), eng::Vec2{}) << c.path << ": after a phase with the keyboard written";
    // Returns the key to rest, so that in the next case pressing it is again a real change.
    Set("<Keyboard>/w", 0);
    Frame();
  }
}

TEST(ActionAssets, EachBadBindingIsOneErrorNamingItAndTheRestLoads) {
  eng::Engine engine;
  // In place before Parse, which reports its errors while it reads the document.
  eng::LogCapture log;
  auto asset = eng::InputActionAsset::Parse(R"json({"name": "Bad", "maps": [{"name": "M",
    "actions": [{"name": "A", "type": "Button"}, {"name": "B", "type": "Trigger"}],
    "bindings": [
      {"action": "A", "path": "<Gamepad>/leftStik"},
      {"action": "A", "composite": "3DVector", "parts": [{"part": "up", "path": "<Keyboard>/w"}]},
      {"action": "A", "composite": "2DVector", "parts": [{"part": "forward", "path": "<Keyboard>/w"}]},
      {"action": "A", "path": "<Keyboard>/x", "processors": "Clamp(min=0)"},
      {"action": "A", "path": "<Keyboard>/y", "interactions": "Hold"},
      {"action": "Nope", "path": "<Keyboard>/z"},
      {"action": "A", "path": "<Keyboard>/j"}]}]})json",
                                            "Bad");
  ASSERT_TRUE(asset);
  // Seven faults, one message each: six bad bindings and one bad action type. The count further
  // down shows that none of them is reported twice.
  for (const char* part : {"unknown control path \"<Gamepad>/leftStik\"", "unknown composite \"3DVector\"",
                           "unknown part \"forward\"", "unknown processor \"Clamp\"", "unknown interaction \"Hold\"",
                           "no action \"Nope\"", "unknown action type \"Trigger\""}) {
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, part)) << part;
  }
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "binding \"<Gamepad>/leftStik\"")) << "the binding is named";
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 7u);
  eng::InputAction* a = asset->FindAction("M/A");
  ASSERT_TRUE(a);
  // An action of unknown type is left out of the map and not given a default type.
  EXPECT_FALSE(asset->FindAction("B"));
  // The binding on "j" stays. The unusable ones are dropped whole, including those where just the
  // processor or the interaction is unknown.
  EXPECT_EQ(a->actionMap().bindings().size(), 1u) << "only the good binding stays";
  asset->Enable();
  // Shows that the remaining binding works after its neighbours were rejected.
  eng::InputSystem::Of(engine).QueueControl("<Keyboard>/j", 1.0f);
  engine.RunFrame(kFrame_s);
  EXPECT_TRUE(a->IsPressed());
}

TEST(ActionAssets, AMalformedDocumentIsOneErrorAndNoAsset) {
  // In order: text that is cut off, a top level that is not an object, "maps" that is not an
  // array, a name that is not a string, and no "maps" at all.
  for (const char* text : {"{\"maps\": [", "[]", "{\"maps\": {}}", "{\"name\": 3, \"maps\": []}", "{}"}) {
    eng::LogCapture log;
    EXPECT_FALSE(eng::InputActionAsset::Parse(text, "Broken")) << text;
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u) << text;
    // The name passed to Parse identifies the document in the message, since the text itself may
    // not yield one.
    EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "Broken")) << text;
  }
}

TEST(ActionAssets, EnablingWithoutAnEngineIsAnErrorNotACrash) {
  // Parsing needs no engine. The dependency begins with Enable, which has to find one in order to
  // connect to its input.
  auto asset = eng::InputActionAsset::Parse(kAsset, "Test");
  ASSERT_TRUE(asset);
  eng::LogCapture log;
  asset->Enable();
  EXPECT_FALSE(asset->enabled());
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "no engine is running"));
}

TEST(ActionAssets, AnAssetOutlivingItsEngineIsHarmless) {
  auto asset = eng::InputActionAsset::Parse(kAsset, "Test");
  {
    // Lives just for this block, so it is destroyed while the asset is still enabled and connected
    // to it.
    eng::Engine engine;
    asset->Enable();
    engine.RunFrame(kFrame_s);
  }
  // Nobody called Disable: the end of the engine switched the asset off.
  EXPECT_FALSE(asset->enabled());
  // Destroys the asset inside the test body, when there is no engine left to disconnect from.
  asset.reset();
}

}  // namespace
