// The prompt box as a picture over the main menu: rendered offscreen, checked by its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/scene.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "game/ui/PromptManager.h"
#include "tests/support/game_fixture.h"

namespace {

// The pixels of a canvas rectangle (canvas units are pixels at 1334 x 750), as grey levels.
std::vector<int> Crop(const eng::Image& img, const eng::UiRect& r, int w, int h) {
  std::vector<int> out;
  const int x0 = static_cast<int>(r.x), top = img.height - static_cast<int>(r.y + r.height);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = img.Pixel(std::clamp(x0 + x, 0, img.width - 1), std::clamp(top + y, 0, img.height - 1));
      out.push_back((p[0] + p[1] + p[2]) / 3);
    }
  return out;
}

// Mean absolute difference of two crops of one size.
double Difference(const std::vector<int>& a, const std::vector<int>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

std::size_t ChangedPixels(const eng::Image& a, const eng::Image& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4) n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1];
  return n;
}

TEST(PromptPicture, ChineseTitleDrawnAsGlyphsOverTheMenuAndFading) {
  eng::WindowOptions options;
  options.offscreen = true;  // the reference resolution: canvas units are pixels
  std::string why;
  auto window = eng::Window::Open(options, &why);
  if (!window) GTEST_SKIP() << "no offscreen GL here: " << why;
  eng::AudioSystem::UseSilentDevice(true);
  RegisterGameTypes();
  eng::Engine engine(ProjectAssets());
  PromptManager::ResetForTests();
  ASSERT_TRUE(engine.Scenes().ReadBuildList());
  ASSERT_TRUE(engine.Scenes().LoadNow(1));
  eng::Renderer* renderer = eng::Renderer::Attach(engine, *window);
  ASSERT_NE(renderer, nullptr);
  engine.RunFrame(1.0f / 60.0f);
  const eng::Image menu = renderer->CaptureFrame();

  PromptManager::SetPrompt("体力不足", "是否观看广告\n增加 1 点体力值", true);
  PromptWnd* w = PromptManager::PromptWndDict["体力不足"].Get();
  ASSERT_NE(w, nullptr);
  // A label with a character the font lacks, for its missing-glyph box.
  eng::Object* probe = engine.CreateObject("Probe", engine.Find("CanvasUI"));
  auto* probe_rect = probe->AddComponent<eng::RectTransform>();
  probe_rect->anchor_min = probe_rect->anchor_max = probe_rect->pivot = {0, 0};
  probe_rect->size = {200, 60};
  auto* probe_label = probe->AddComponent<eng::Label>();
  probe_label->font_size = w->titleText->font_size;
  probe_label->SetText("\xEE\x80\x80");  // U+E000, private use: in no font
  engine.RunFrame(1.0f / 60.0f);
  const eng::Image shown = renderer->CaptureFrame();
  ASSERT_FALSE(shown.Empty());
  EXPECT_LE(renderer->LastFrameStats().ui_draw_calls, 4);

  // Not blank, and the box changed the menu's picture.
  EXPECT_GT(ChangedPixels(menu, shown), 50000u);

  // The title's four characters are four different glyphs, none of them the missing box.
  std::vector<eng::UiRect> glyphs = w->titleText->GlyphRects();
  ASSERT_EQ(glyphs.size(), 4u);
  std::vector<eng::UiRect> box = probe_label->GlyphRects();
  ASSERT_EQ(box.size(), 1u);
  const int cw = static_cast<int>(std::min(glyphs[0].width, box[0].width)), ch = static_cast<int>(glyphs[0].height);
  std::vector<std::vector<int>> crops;
  for (const eng::UiRect& g : glyphs) crops.push_back(Crop(shown, g, cw, ch));
  const std::vector<int> missing = Crop(shown, box[0], cw, ch);
  for (std::size_t i = 0; i < crops.size(); ++i) {
    const auto [lo, hi] = std::minmax_element(crops[i].begin(), crops[i].end());
    EXPECT_GT(*hi - *lo, 100) << "glyph " << i << " has strokes on its background";
    EXPECT_GT(Difference(crops[i], missing), 10.0) << "glyph " << i << " is not the missing-glyph box";
    for (std::size_t j = i + 1; j < crops.size(); ++j) EXPECT_GT(Difference(crops[i], crops[j]), 10.0) << i << " vs " << j;
  }

  // Without buttons it fades: the picture changes while it does, and again once it has gone.
  PromptManager::SetPrompt("体力不足", "没有按钮", false);
  for (int i = 0; i < 95; ++i) engine.RunFrame(1.0f / 60.0f);
  const eng::Image fading = renderer->CaptureFrame();
  EXPECT_LT(w->thisGroup->alpha, 1.0f);
  EXPECT_GT(w->thisGroup->alpha, 0.1f);
  for (int i = 0; i < 30; ++i) engine.RunFrame(1.0f / 60.0f);
  EXPECT_FALSE(w->Owner()->ActiveSelf());
  const eng::Image gone = renderer->CaptureFrame();
  EXPECT_GT(ChangedPixels(shown, fading), 50000u);
  EXPECT_GT(ChangedPixels(fading, gone), 50000u);
  PromptManager::ResetForTests();
}

}  // namespace
