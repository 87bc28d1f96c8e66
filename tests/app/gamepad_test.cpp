// A game controller as the window's game reads one: a virtual pad from SDL's
// own virtual joystick driver, plugged into the battle drawn in an offscreen
// window. Its events come through Window::PollEvents (the renderer's input
// phase) to the listeners ConnectWindowInput adds, exactly as a real pad's;
// the stick walks the player and the mapped button strikes. No hardware, no
// display.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "app/input_options.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/settings_store.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "game/combat/PuppetCtrl.h"
#include "tests/support/game_fixture.h"

namespace {

namespace fs = std::filesystem;

class WindowGamepad : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::WindowOptions options;
    options.offscreen = true;
    options.width_px = 640;
    options.height_px = 360;
    std::string why;
    window_ = eng::Window::Open(options, &why);
    if (!window_) GTEST_SKIP() << "no offscreen GL here: " << why;
    data_dir_ = fs::temp_directory_path() / ("brawler_gamepad_test_" + std::to_string(::getpid()));
    fs::remove_all(data_dir_);
    eng::SetDataDir(data_dir_.string());  // the battle's stores, never the user's
    eng::AudioSystem::UseSilentDevice(true);
    RegisterGameTypes();
    engine_ = std::make_unique<eng::Engine>(ProjectAssets());
    ASSERT_TRUE(engine_->Scenes().ReadBuildList());
    ASSERT_TRUE(engine_->Scenes().LoadNow(2));  // the battle
    ASSERT_NE(eng::Renderer::Attach(*engine_, *window_), nullptr);
    ConnectWindowInput(*engine_, *window_);  // what brawler's window does; starts SDL's game controllers
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    // SDL drops pad input while none of its windows has the keyboard focus,
    // and an offscreen window never gets it (a shown one has it while in front).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");

    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    pad.name = "Test pad";
    index_ = SDL_JoystickAttachVirtualEx(&pad);
    if (index_ < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (joystick_) SDL_JoystickClose(joystick_);
    if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
    engine_.reset();
    eng::SettingsStore::SetDefault(nullptr);  // closed before its folder goes
    std::error_code ec;
    if (!data_dir_.empty()) fs::remove_all(data_dir_, ec);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->RunFrame(1.0f / 60.0f);
  }
  PuppetCtrl* Player() {
    for (PuppetCtrl* ctrl : engine_->FindComponents<PuppetCtrl>()) {
      if (ctrl->CtrlType == CtrlType::Player) return ctrl;
    }
    return nullptr;
  }
  float GroundDistance_m(eng::Vec3 a, eng::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

  std::unique_ptr<eng::Window> window_;
  std::unique_ptr<eng::Engine> engine_;
  fs::path data_dir_;
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(WindowGamepad, ItsStickWalksThePlayerAndItsButtonStrikes) {
  eng::InputSystem& input = eng::InputSystem::Of(*engine_);
  for (int i = 0; i < 30 && !input.FirstDevice(eng::DeviceKind::Gamepad); ++i) Frames(1);
  ASSERT_TRUE(input.FirstDevice(eng::DeviceKind::Gamepad)) << "the pad's arrival reached the input system";
  PuppetCtrl* player = Player();
  ASSERT_NE(player, nullptr);

  // Untouched, the pad moves nothing.
  const eng::Vec3 start = player->Owner()->Position();
  Frames(30);
  EXPECT_LT(GroundDistance_m(start, player->Owner()->Position()), 0.05f);

  // The left stick pushed away (SDL's y axis is down): a second of walking.
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  Frames(60);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, 0);
  Frames(10);
  const eng::Vec3 walked = player->Owner()->Position();
  EXPECT_GT(GroundDistance_m(start, walked), 0.5f);

  // West (X on most pads) is the first strike (Input/UserController: Action1).
  ASSERT_FALSE(player->isAttacking);
  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_X, 1);
  bool struck = false;
  for (int i = 0; i < 20 && !struck; ++i) {
    Frames(1);
    struck = player->isAttacking;
  }
  SDL_JoystickSetVirtualButton(joystick_, SDL_CONTROLLER_BUTTON_X, 0);
  EXPECT_TRUE(struck) << "the button reached the player as a strike";
}

}  // namespace
