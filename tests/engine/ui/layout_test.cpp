// Rectangles, canvas scaling, text layout and the draw list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/image.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using eng::UiRect;
using eng::Vec2;

// The root area is 1334 x 750. A rectangle's size is the span between its anchors plus `size`,
// placed so that its pivot lies on the anchored point. Centred: 667 - 0.5 * 100 = 617 and 375 -
// 0.5 * 50 = 350. Stretched with margins: 1334 - 40 = 1294 wide, starting at 667 - 647 = 20.
TEST_F(UiFixture, RectanglesFollowAnchorsPivotAndSize) {
  struct Case {
    const char* what;
    Vec2 anchor_min, anchor_max, pivot, position, size;
    UiRect want;
  } cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {617, 350, 100, 50}},
      {"lower-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
      {"upper-right, pivot at its corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {1224, 690, 100, 50}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -20}, {20, 10, 1294, 730}},
      {"stretched across the bottom", {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 80}, {0, 5, 1334, 80}},
  };
  eng::Object* o = AddRect("R", {}, {});
  auto* rt = o->GetComponent<eng::RectTransform>();
  // One transform is reused, so every case must set all five fields. No frame runs in between:
  // Rect() has to answer from the current values.
  for (const Case& c : cases) {
    rt->anchor_min = c.anchor_min, rt->anchor_max = c.anchor_max, rt->pivot = c.pivot;
    rt->anchored_position = c.position, rt->size = c.size;
    EXPECT_EQ(rt->Rect(), c.want) << c.what;
  }
  // Offsets and widths set by code.
  rt->anchor_min = {0, 0}, rt->anchor_max = {1, 1}, rt->pivot = {0.5f, 0.5f};
  // The first offset moves the lower-left corner from its anchor, the second the upper-right one:
  // 1334 - 10 - 10 = 1314 wide, 750 - 10 - 20 = 720 high.
  rt->SetOffsets({10, 10}, {-10, -20});
  EXPECT_EQ(rt->Rect(), (UiRect{10, 10, 1314, 720}));
  // With both anchors on one point the span is zero, so the width set below is the whole width.
  rt->anchor_min = rt->anchor_max = {0, 0}, rt->pivot = {0, 0};
  rt->anchored_position = {0, 0};
  rt->SetWidth(300);
  EXPECT_EQ(rt->Rect().width, 300);
  // A child follows its parent's rectangle.
  eng::Object* child = AddRect("C", {5, 5}, {10, 10}, o);
  // The parent's corner was put back at the origin above, so the child's own position is also its
  // canvas position.
  EXPECT_EQ(child->GetComponent<eng::RectTransform>()->Rect(), (UiRect{5, 5, 10, 10}));
}

// The scale is the smaller of width / 1334 and height / 750, and the canvas is the screen divided
// by it. For 2340 x 1080 the ratios are 1.75 and 1.44, so 1.44 wins and the width becomes 2340 /
// 1.44 = 1625. For the square screen the width decides, and the height grows to 1334.
TEST_F(UiFixture, CanvasScalesToTheScreenKeepingTheReferenceAreaVisible) {
  auto& ui = eng::UiSystem::Of(engine);
  struct Case {
    int w, h;
    float scale;
    Vec2 size;
  } cases[] = {
      {1334, 750, 1, {1334, 750}},
      {2668, 1500, 2, {1334, 750}},
      {2340, 1080, 1.44f, {1625, 750}},   // a wider phone: more room at the sides
      {1000, 1000, 1000.0f / 1334, {1334, 1334}},
  };
  for (const Case& c : cases) {
    ui.SetScreenSize_px(c.w, c.h);
    EXPECT_NEAR(canvas->Scale(), c.scale, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(canvas->Size().x, c.size.x, 0.5) << c.w << "x" << c.h;
    EXPECT_NEAR(canvas->Size().y, c.size.y, 0.5) << c.w << "x" << c.h;
  }
  // Window pixels (y down) to canvas units (y up).
  ui.SetScreenSize_px(2668, 1500);
  // At scale 2, x is 200 / 2 = 100, and y is flipped before scaling: (1500 - 100) / 2 = 700.
  const Vec2 p = ui.ScreenToCanvas(200, 100);
  EXPECT_FLOAT_EQ(p.x, 100);
  EXPECT_FLOAT_EQ(p.y, 700);
}

// At 300 units a line holds ten 30-unit characters, so 26 of them break as 10 + 10 + 6. Empty text
// still counts as one line.
TEST_F(UiFixture, TextBreaksAtLineBreaksAndWrapsAtTheWidth) {
  eng::Object* o = AddRect("L", {0, 0}, {400, 300});
  auto* label = o->AddComponent<eng::Label>();
  label->font_size = 30;
  struct Case {
    const char* text;
    bool wrap;
    float width;
    int lines;
  } cases[] = {
      {"体力不足", true, 400, 1},
      {"是否观看广告\n增加 1 点体力值", true, 400, 2},
      {"是否观看广告增加一点体力值是否观看广告增加一点体力值", true, 300, 3},  // 26 characters of 30 units
      {"是否观看广告增加一点体力值是否观看广告增加一点体力值", false, 400, 1},
      {"the quick brown fox", true, 1000, 1},
      {"", true, 400, 1},
  };
  for (const Case& c : cases) {
    label->SetText(c.text);
    label->wrap = c.wrap;
    o->GetComponent<eng::RectTransform>()->size.x = c.width;
    EXPECT_EQ(label->LineCount(), c.lines) << c.text;
    // Unwrapped text may run past its rectangle: 26 * 30 = 780 units against 400.
    if (c.wrap) {
      EXPECT_LE(label->PreferredSize().x, c.width) << c.text;
    }
  }
  // Latin text breaks between words, not inside them.
  label->SetText("aaaa bbbb");
  // The last table row left wrapping on. One unit less than the whole text needs forces a break.
  o->GetComponent<eng::RectTransform>()->size.x = label->PreferredSize().x - 1;
  ASSERT_EQ(label->LineCount(), 2);
}

TEST_F(UiFixture, BadUtf8IsDrawnUpToTheBadByteWithOneWarning) {
  eng::Object* o = AddRect("L", {0, 0}, {600, 100});
  auto* label = o->AddComponent<eng::Label>();
  label->SetText("ab");
  const std::size_t two = label->GlyphRects().size();
  eng::LogCapture log;
  // The literal is split because a hex escape takes every hex digit after it, and c and d are hex
  // digits.
  label->SetText(std::string("ab\xFF" "cd"));
  EXPECT_EQ(label->GlyphRects().size(), two);
  o->GetComponent<eng::RectTransform>()->size.x = 500;  // laid out again: no second warning
  // Reading the rectangles forces the layout that the new width calls for, so the count below
  // covers a repeat over the same text.
  label->GlyphRects();
  Frames(2);
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "not valid UTF-8 at byte 2"));
  // Other malformed forms stop there too: a lone continuation, an overlong form, a surrogate, a cut sequence.
  for (const char* bad : {"a\x80z", "a\xC0\xAFz", "a\xED\xA0\x80z", "a\xE4\xBD"}) {
    // The z after the bad bytes must not appear either: decoding stops, it does not skip ahead.
    label->SetText(bad);
    EXPECT_EQ(label->GlyphRects().size(), 1u) << "a, then the bad bytes";
  }
}

TEST_F(UiFixture, MissingGlyphsAreBoxesLoggedOnceEach) {
  eng::Object* o = AddRect("L", {0, 0}, {600, 100});
  auto* label = o->AddComponent<eng::Label>();
  eng::LogCapture log;
  label->SetText("\xEE\x80\x80 \xEE\x80\x80");  // U+E000 twice
  EXPECT_EQ(label->GlyphRects().size(), 2u);    // drawn, not a silent gap
  auto* other = AddRect("M", {0, 200}, {600, 100})->AddComponent<eng::Label>();
  other->SetText("\xEE\x80\x80");
  other->GlyphRects();
  // The warning is per character, not per label or occurrence: three uses in two labels give one.
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Warning, "U+E000"));
}

TEST_F(UiFixture, DrawListBatchesByTextureAndClipInDrawOrder) {
  // Panels and labels share the atlas: one batch.
  for (int i = 0; i < 5; ++i) {
    eng::Object* o = AddRect("P", {i * 100.0f, 0}, {90, 90});
    o->AddComponent<eng::UiImage>();
    eng::Object* t = AddRect("T", {0, 0}, {90, 90}, o);
    t->AddComponent<eng::Label>()->SetText("体力");
  }
  eng::UiDrawList list;
  auto& ui = eng::UiSystem::Of(engine);
  ui.BuildDrawList(list);
  EXPECT_EQ(list.batches.size(), 1u);
  // Five panels of one quad each, plus five labels of two glyphs.
  EXPECT_EQ(list.quads, 5 + 10);
  EXPECT_EQ(list.glyphs, 10);

  // A mask starts a clipped batch for what is inside it.
  eng::Object* view = AddRect("View", {600, 0}, {100, 100});
  view->AddComponent<eng::UiImage>();
  view->AddComponent<eng::Mask>();
  AddRect("Inside", {50, 50}, {200, 200}, view)->AddComponent<eng::UiImage>();
  // The same list is passed again: building replaces its batches instead of adding to them.
  ui.BuildDrawList(list);
  ASSERT_EQ(list.batches.size(), 2u);
  EXPECT_FALSE(list.batches[0].clipped);  // the mask's own graphic is not clipped by itself
  EXPECT_TRUE(list.batches[1].clipped);
  EXPECT_EQ(list.batches[1].clip, (UiRect{600, 0, 100, 100}));
  // ...and hit testing is clipped alike.
  EXPECT_EQ(Events().Raycast({760, 160}), nullptr);
  // "Inside" covers 650 to 850 across and 50 to 250 up, but the mask ends at 700 and 100. So (760,
  // 160) is on it yet cut away, while (660, 60) is in both.
  EXPECT_EQ(Events().Raycast({660, 60})->Name(), "Inside");

  // Invisible things draw nothing: alpha 0, a group at 0, an inactive object.
  view->AddComponent<eng::CanvasGroup>()->alpha = 0;
  // The group's alpha also covers its children, so the mask's graphic and "Inside" both go and
  // only the first batch is left.
  ui.BuildDrawList(list);
  EXPECT_EQ(list.batches.size(), 1u);
}

TEST_F(UiFixture, ATextChangeLaysOutOnlyThatLabel) {
  std::vector<eng::Label*> labels;
  for (int i = 0; i < 10; ++i) {
    auto* l = AddRect("L", {0, i * 60.0f}, {600, 50})->AddComponent<eng::Label>();
    l->SetText("加载完成");
    labels.push_back(l);
  }
  eng::UiDrawList list;
  auto& ui = eng::UiSystem::Of(engine);
  ui.BuildDrawList(list);
  // Nothing changed since the first build, so this one must reuse every layout and leave the
  // counts at 1.
  ui.BuildDrawList(list);
  for (auto* l : labels) EXPECT_EQ(l->LayoutCount(), 1u);
  labels[3]->SetText("45%");
  ui.BuildDrawList(list);
  for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->LayoutCount(), i == 3 ? 2u : 1u);
}

TEST_F(UiFixture, MissingSpriteIsOneErrorAndDrawsTheColour) {
  auto* img = AddRect("I", {0, 0}, {100, 100})->AddComponent<eng::UiImage>();
  img->sprite = "UI/Sprites/NoSuchSprite";
  eng::LogCapture log;
  eng::UiDrawList list;
  eng::UiSystem::Of(engine).BuildDrawList(list);
  // The second build looks at the same missing sprite and must not log it again.
  eng::UiSystem::Of(engine).BuildDrawList(list);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "UI/Sprites/NoSuchSprite"));
  ASSERT_EQ(list.batches.size(), 1u);
  // Texture 0 is what plain panels and text use, so the image falls back to a quad in its own
  // colour.
  EXPECT_EQ(list.batches[0].texture, 0);
}

}  // namespace

namespace {

TEST_F(UiFixture, WithoutItsFontTextIsBoxesAfterOneError) {
  eng::UiSystem::SetFontFile("/nonexistent/ui.otf");
  eng::LogCapture log;
  auto* label = AddRect("L", {0, 0}, {600, 100})->AddComponent<eng::Label>();
  label->SetText("体力 ok");
  EXPECT_EQ(label->GlyphRects().size(), 4u);  // every character but the space, as a box
  auto* other = AddRect("M", {0, 200}, {600, 100})->AddComponent<eng::Label>();
  other->SetText("不足");
  EXPECT_EQ(other->GlyphRects().size(), 2u);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, "/nonexistent/ui.otf"));
  // The font path is static and outlasts this fixture, so later tests would inherit the bad one.
  // The checks above are EXPECTs, which do not return on failure, so this line is still reached.
  eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);
}

}  // namespace

namespace {

// A red 2 x 2 sprite "UI/Sprites/Red" in assets of the test's own.
class SpriteFixture : public UiFixture {
 protected:
  SpriteFixture() {
    // The process id keeps test processes running side by side out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("ui_sprites_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "resources/UI/Sprites");
    eng::Image red{2, 2, std::vector<std::uint8_t>(16, 255)};
    EXPECT_TRUE(eng::WritePng(red, (dir / "resources/UI/Sprites/Red.png").string()));
    engine.GetResources().SetAssetsDir(dir.string());
  }
  ~SpriteFixture() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

// Buttons are 110 wide and 120 apart, so no sprite touches another button's label, and each label
// can wait until all sprites are drawn.
TEST_F(SpriteFixture, InterleavedSpritesAndTextBatchWhereOrderAllows) {
  // Ten buttons, each a sprite with a label on it: sprite, text, sprite, text...
  for (int i = 0; i < 10; ++i) {
    eng::Object* b = AddRect("B", {i * 120.0f, 0}, {110, 60});
    b->AddComponent<eng::UiImage>()->sprite = "UI/Sprites/Red";
    AddRect("T", {0, 0}, {110, 60}, b)->AddComponent<eng::Label>()->SetText("开始");
  }
  eng::UiDrawList list;
  auto& ui = eng::UiSystem::Of(engine);
  ui.BuildDrawList(list);
  ASSERT_EQ(list.batches.size(), 2u);  // all sprites, then all text: nothing overlaps across buttons
  EXPECT_GT(list.batches[0].texture, 0);
  EXPECT_EQ(list.batches[1].texture, 0);

  // A sprite over the first label must draw after it: a third batch.
  AddRect("Over", {10, 10}, {20, 20})->AddComponent<eng::UiImage>()->sprite = "UI/Sprites/Red";
  ui.BuildDrawList(list);
  ASSERT_EQ(list.batches.size(), 3u);
  EXPECT_GT(list.batches[2].texture, 0);
  // Six indices are two triangles, one quad: the new sprite alone. It overlaps the first label, so
  // it cannot join the sprite batch drawn before the text.
  EXPECT_EQ(list.batches[2].index_count, 6u);
}

}  // namespace
