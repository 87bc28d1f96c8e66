// The battle as a picture: rendered offscreen, checked by its pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "game/combat/PuppetCtrl.h"
#include "tests/support/game_fixture.h"

namespace {

// Renders the battle scene in an offscreen window and judges two captured pictures by their
// pixels. The test runs three seconds of frames up to the early picture and three more up to the
// later one, then asks for a varied image, enough of both team colours, and a visible difference
// between the two. Where no offscreen GL window can be opened, the test is skipped instead of
// failing.
struct Rgb {
  int r, g, b;
};

Rgb Pixel(const eng::Image& img, int x, int y) {
  // Rows follow each other without padding at four bytes a pixel: x 2, y 1 in a picture 640 wide
  // starts at byte (640 + 2) * 4 = 2568.
  const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Pixels that read as the team colours: a strong blue (player) or red (opponents).
int CountWhere(const eng::Image& img, bool (*pred)(Rgb)) {
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) n += pred(Pixel(img, x, y)) ? 1 : 0;
  return n;
}
// The margins over the other channels reject bright grey and white: 200, 200, 200 fails although
// its blue is above 120.
bool Blue(Rgb c) { return c.b > 120 && c.b > c.r + 60 && c.b > c.g + 40; }
bool Red(Rgb c) { return c.r > 120 && c.r > c.g + 70 && c.r > c.b + 70; }

TEST(BattlePicture, ShowsBothTeamsAndChangesAsTheyFight) {
  eng::WindowOptions options;
  options.offscreen = true;
  options.width_px = 640;
  options.height_px = 360;
  std::string why;
  auto window = eng::Window::Open(options, &why);
  if (!window) GTEST_SKIP() << "no offscreen GL here: " << why;
  eng::AudioSystem::UseSilentDevice(true);
  RegisterGameTypes();
  eng::Engine engine(ProjectAssets());
  ASSERT_TRUE(engine.Scenes().ReadBuildList());
  ASSERT_TRUE(engine.Scenes().LoadNow(2));
  eng::Renderer* renderer = eng::Renderer::Attach(engine, *window);
  ASSERT_NE(renderer, nullptr);

  for (int i = 0; i < 180; ++i) engine.RunFrame(1.0f / 60.0f);  // three seconds: opponents approaching
  eng::Image early = renderer->CaptureFrame();
  for (int i = 0; i < 180; ++i) engine.RunFrame(1.0f / 60.0f);  // three more: the fight
  eng::Image later = renderer->CaptureFrame();
  ASSERT_FALSE(early.Empty());
  ASSERT_EQ(early.rgba.size(), later.rgba.size());

  // Not blank, not one colour.
  Rgb first = Pixel(early, 0, 0);
  int differing = 0;
  for (int y = 0; y < early.height; y += 4)
    for (int x = 0; x < early.width; x += 4) {
      Rgb c = Pixel(early, x, y);
      differing += (c.r != first.r || c.g != first.g || c.b != first.b) ? 1 : 0;
    }
  // Every fourth pixel is sampled both ways, so 640 by 360 gives 14400 samples, of which more than
  // a quarter, 3600, must differ from the corner.
  EXPECT_GT(differing, early.width * early.height / 16 / 4);
  // Both teams on screen.
  EXPECT_GT(CountWhere(early, Blue), 200) << "the player's blue";
  EXPECT_GT(CountWhere(early, Red), 200) << "the opponents' red";
  // The fight moved things.
  std::size_t changed = 0;
  // Alpha is left out, and the equal sizes asserted above keep one index valid for both pictures.
  for (std::size_t i = 0; i < early.rgba.size(); i += 4) {
    changed += (early.rgba[i] != later.rgba[i] || early.rgba[i + 1] != later.rgba[i + 1] ||
                early.rgba[i + 2] != later.rgba[i + 2])
                   ? 1
                   : 0;
  }
  EXPECT_GT(changed, 1000u);
}

}  // namespace
