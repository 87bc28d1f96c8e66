// The UI drawn by the renderer offscreen, and the window's mouse and touches reaching it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "engine/core/resources.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

class UiDrawTest : public UiFixture {
 protected:
  void SetUp() override {
    eng::WindowOptions options;
    options.offscreen = true;
    std::string why;
    window = eng::Window::Open(options, &why);
    if (!window) GTEST_SKIP() << "no offscreen GL here: " << why;
    renderer = eng::Renderer::Attach(engine, *window);
    ASSERT_NE(renderer, nullptr);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Canvas point to the picture's pixel (rows top to bottom), at the window's scale.
  const std::uint8_t* At(const eng::Image& img, eng::Vec2 p) {
    const float s = canvas->Scale();
    return img.Pixel(static_cast<int>(p.x * s), img.height - 1 - static_cast<int>(p.y * s));
  }
  std::unique_ptr<eng::Window> window;  // before the engine's renderer use, after the engine in teardown
  eng::Renderer* renderer = nullptr;
  std::filesystem::path dir;
};

TEST_F(UiDrawTest, SpritesColoursAndMasksReachThePicture) {
  // A 2 x 2 red sprite in assets of our own.
  dir = std::filesystem::temp_directory_path() / ("ui_draw_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "resources/UI/Sprites");
  eng::Image red{2, 2, std::vector<std::uint8_t>(16, 0)};
  for (int i = 0; i < 4; ++i) red.rgba[i * 4] = 255, red.rgba[i * 4 + 3] = 255;
  ASSERT_TRUE(eng::WritePng(red, (dir / "resources/UI/Sprites/Red.png").string()));
  engine.GetResources().SetAssetsDir(dir.string());

  AddRect("Sprite", {100, 100}, {200, 200})->AddComponent<eng::UiImage>()->sprite = "UI/Sprites/Red";
  auto* green = AddRect("Green", {400, 100}, {200, 200})->AddComponent<eng::UiImage>();
  green->colour = {0, 1, 0};
  eng::Object* view = AddRect("View", {700, 100}, {100, 100});
  view->AddComponent<eng::Mask>()->show_graphic = false;
  view->AddComponent<eng::UiImage>();
  AddRect("Blue", {0, 0}, {400, 400}, view)->AddComponent<eng::UiImage>()->colour = {0, 0, 1};
  Frames(1);
  eng::Image img = renderer->CaptureFrame();
  ASSERT_FALSE(img.Empty());
  EXPECT_LE(renderer->LastFrameStats().ui_draw_calls, 3);

  const std::uint8_t* s = At(img, {200, 200});
  EXPECT_GT(s[0], 240);
  EXPECT_LT(s[1], 20);
  const std::uint8_t* g = At(img, {500, 200});
  EXPECT_GT(g[1], 240);
  EXPECT_LT(g[0], 20);
  const std::uint8_t* inside = At(img, {750, 150});
  EXPECT_GT(inside[2], 240);
  EXPECT_LT(inside[0], 20);
  const std::uint8_t* outside = At(img, {900, 350});  // the blue square's, but outside the mask
  EXPECT_FALSE(outside[2] > 240 && outside[0] < 20);
}

TEST_F(UiDrawTest, TextIsItsLabelsColourAtTheGlyphsCoverage) {
  // Yellow text over a blue panel: inside the strokes yellow, around them blue,
  // at their edges a blend of the two (the atlas holds coverage only; a texture
  // read as colour, or as opaque, shows as red or as solid yellow boxes).
  auto* panel = AddRect("Panel", {100, 100}, {600, 200})->AddComponent<eng::UiImage>();
  panel->colour = {0, 0, 1};
  auto* label = AddRect("Text", {100, 100}, {600, 200})->AddComponent<eng::Label>();
  label->colour = {1, 1, 0};
  label->font_size = 120;
  label->SetText("体力");
  if (!std::filesystem::exists(BRAWLER_FONT_FILE)) GTEST_SKIP() << "no font at " << BRAWLER_FONT_FILE;
  Frames(1);
  eng::Image img = renderer->CaptureFrame();
  ASSERT_FALSE(img.Empty());
  int yellow = 0, blue = 0, blended = 0, other = 0;
  for (const eng::UiRect& r : label->GlyphRects()) {
    for (float y = r.y; y < r.y + r.height; y += 1) {
      for (float x = r.x; x < r.x + r.width; x += 1) {
        const std::uint8_t* p = At(img, {x, y});
        const bool rg_equal = std::abs(p[0] - p[1]) < 12;
        if (p[0] > 240 && p[1] > 240 && p[2] < 15) ++yellow;
        else if (p[0] < 15 && p[1] < 15 && p[2] > 240) ++blue;
        else if (rg_equal && std::abs(p[0] + p[2] - 255) < 24) ++blended;
        else ++other;
      }
    }
  }
  const int all = yellow + blue + blended + other;
  ASSERT_GT(all, 1000);
  EXPECT_GT(yellow, all / 10);
  EXPECT_GT(blue, all / 10);
  EXPECT_GT(blended, all / 100);
  EXPECT_EQ(other, 0);
}

// The renderer keeps what it uploaded (vertices, indices, the canvas size) while
// the list stays: each change, drawn in turn after the last, must reach the picture.
TEST_F(UiDrawTest, EveryChangeReachesThePictureAfterTheLast) {
  auto* green = AddRect("Green", {100, 100}, {200, 200})->AddComponent<eng::UiImage>();
  green->colour = {0, 1, 0};
  Frames(1);
  renderer->CaptureFrame();
  auto MoveTo = [](eng::UiImage* image, eng::Vec2 at) {
    image->Owner()->GetComponent<eng::RectTransform>()->anchored_position = at;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    eng::Vec2 at;   // canvas point then looked at
    int channel;    // that must be bright there (0 red, 1 green, 2 blue), or -1: none of them
  };
  eng::UiImage* blue = nullptr;
  const Step steps[] = {
      {"moved (corners written in place)", [&] { MoveTo(green, {600, 100}); }, {700, 200}, 1},
      {"the old place is empty", [] {}, {200, 200}, -1},
      {"another added (new indices)",
       [&] {
         blue = AddRect("Blue", {100, 400}, {200, 200})->AddComponent<eng::UiImage>();
         blue->colour = {0, 0, 1};
       },
       {200, 500}, 2},
      {"moved again after the new indices", [&] { MoveTo(blue, {900, 400}); }, {1000, 500}, 2},
      {"recoloured", [&] { green->colour = {1, 0, 0}; }, {700, 200}, 0},
      {"removed (fewer indices)", [&] { blue->SetEnabled(false); }, {1000, 500}, -1},
      {"the screen resized (another canvas size)", [&] { window->SetSize(800, 300); }, {700, 200}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    Frames(1);
    eng::Image img = renderer->CaptureFrame();
    ASSERT_FALSE(img.Empty());
    const eng::UiSystem& ui = eng::UiSystem::Of(engine);
    const float s = ui.Scale();
    const std::uint8_t* p = img.Pixel(static_cast<int>(step.at.x * s), img.height - 1 - static_cast<int>(step.at.y * s));
    for (int c = 0; c < 3; ++c) {
      if (c == step.channel) {
        EXPECT_GT(p[c], 240) << "channel " << c;
      } else {
        EXPECT_FALSE(p[c] > 240 && p[(c + 1) % 3] < 20 && p[(c + 2) % 3] < 20) << "channel " << c;
      }
    }
  }
}

TEST_F(UiDrawTest, MouseAndFingersFromTheWindowAreClicks) {
  window->SetSize(2668, 1500);  // scale 2: the canvas is the reference size
  eng::Button* b = AddButton("B", {100, 100}, {200, 100});
  int clicks = 0;
  b->onClick.AddListener([&] { ++clicks; });
  Frames(1);
  auto push_mouse = [](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = x, e.button.y = y;
    SDL_PushEvent(&e);
  };
  // Canvas (200, 150) is window (400, 1500 - 300).
  push_mouse(SDL_MOUSEBUTTONDOWN, 400, 1200);
  push_mouse(SDL_MOUSEBUTTONUP, 400, 1200);
  Frames(1);
  EXPECT_EQ(clicks, 1);

  auto push_finger = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 7;
    e.tfinger.x = x, e.tfinger.y = y;
    SDL_PushEvent(&e);
  };
  push_finger(SDL_FINGERDOWN, 400.0f / 2668, 1200.0f / 1500);
  push_finger(SDL_FINGERUP, 400.0f / 2668, 1200.0f / 1500);
  Frames(1);
  EXPECT_EQ(clicks, 2);
  // A press on the button, released off it: no click.
  push_mouse(SDL_MOUSEBUTTONDOWN, 400, 1200);
  push_mouse(SDL_MOUSEBUTTONUP, 1400, 200);
  Frames(1);
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiDrawTest, TypedTextReachesTheFieldBeingEdited) {
  eng::Object* o = AddRect("Field", {100, 100}, {400, 60});
  o->AddComponent<eng::UiImage>();
  auto* field = o->AddComponent<eng::InputField>();
  field->text_label = AddRect("Text", {0, 0}, {400, 60}, o)->AddComponent<eng::Label>();
  Frames(1);
  auto push = [](const SDL_Event& e) { SDL_PushEvent(const_cast<SDL_Event*>(&e)); };
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "体力");
  push(text);  // not editing yet: dropped
  Frames(1);
  EXPECT_EQ(field->Text(), "");

  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 200, down.button.y = 750 - 130;
  push(down);
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  push(up);
  Frames(1);
  ASSERT_TRUE(field->IsEditing());
  EXPECT_TRUE(SDL_IsTextInputActive());
  push(text);
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  back.key.keysym.sym = SDLK_BACKSPACE;
  push(back);
  Frames(1);
  EXPECT_EQ(field->Text(), "体");
  SDL_Event esc = back;
  esc.key.keysym.sym = SDLK_ESCAPE;
  push(esc);  // ends the editing, not the game
  Frames(1);
  EXPECT_FALSE(field->IsEditing());
  EXPECT_FALSE(window->QuitRequested());
  EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
