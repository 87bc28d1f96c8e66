// Game controllers through SDL itself: a virtual pad is plugged in, its stick
// and buttons move through SDL's game-controller mapping, and it is unplugged
// mid-press. No hardware, no display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/input/actions.h"
#include "engine/input/input.h"

namespace {

// Each test frame drains SDL's event queue into the engine's InputSystem and then advances the
// engine by a sixtieth of a second, so the actions parsed from this JSON are driven by real SDL
// events. The fixture attaches and opens the virtual pad before it enables the asset, and shares
// the handle and index with the test, which releases them early.
constexpr const char* kAsset = R"json({"name": "Pad", "maps": [{"name": "M",
  "actions": [{"name": "Move", "type": "Value", "expectedControlType": "Vector2", "initialStateCheck": true},
              {"name": "Strike", "type": "Button"}],
  "bindings": [{"action": "Move", "path": "<Gamepad>/leftStick"},
               {"action": "Strike", "path": "<Gamepad>/buttonWest"}]}]})json";

class SdlGamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!eng::InputSystem::StartSdlGamepads()) GTEST_SKIP() << "SDL game controllers are not available here";
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index_ < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_TRUE(joystick_);
    asset = eng::InputActionAsset::Parse(kAsset, "Pad");
    asset->Enable();
  }
  void TearDown() override {
    if (joystick_) SDL_JoystickClose(joystick_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    // SDL's queue is process-wide: the removal events are drained while input still exists, not
    // left for a later test.
    Pump();
  }
  // What the window does each frame: every pending event to the input system.
  void Pump() {
    SDL_Event e;
    SDL_PumpEvents();
    while (SDL_PollEvent(&e)) input.HandleSdlEvent(e);
  }
  void Frame() {
    Pump();
    engine.RunFrame(1.0f / 60.0f);
  }

  // Declared first because input binds to it; asset, declared later, is destroyed before it.
  eng::Engine engine;
  eng::InputSystem& input = eng::InputSystem::Of(engine);
  std::unique_ptr<eng::InputActionAsset> asset;
  // -1 means nothing attached. TearDown runs even after a skipped SetUp and relies on this and a
  // null joystick_.
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlGamepad, APluggedPadDrivesActionsAndUnpluggingItCancelsThem) {
  for (int i = 0; i < 10 && !input.FirstDevice(eng::DeviceKind::Gamepad); ++i) Frame();
  ASSERT_TRUE(input.FirstDevice(eng::DeviceKind::Gamepad)) << "the pad was announced";
  // SDL's Y axis grows downwards, so -32768 must read as +1 in Move.
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed away: up
  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_X, 1);
  Frame();
  Frame();
  eng::InputAction* move = asset->FindAction("Move");
  EXPECT_NEAR(move->ReadVector2().y, 1.0f, 1e-3f);
  EXPECT_NEAR(move->ReadVector2().x, 0.0f, 1e-3f);
  EXPECT_TRUE(asset->FindAction("Strike")->IsPressed());

  int canceled = 0;
  move->canceled.Add([&](const eng::ActionContext&) { ++canceled; });
  SDL_JoystickClose(joystick_);
  // Cleared so that TearDown does not close it again.
  joystick_ = nullptr;
  SDL_JoystickDetachVirtual(index_);
  index_ = -1;
  Frame();
  Frame();
  // Exactly one after two frames: a repeated cancel would fail too.
  EXPECT_EQ(canceled, 1);
  EXPECT_FALSE(input.FirstDevice(eng::DeviceKind::Gamepad));
  EXPECT_FALSE(asset->FindAction("Strike")->IsPressed());
}

}  // namespace
