// The GL renderer, drawn offscreen on Mesa and judged by its pictures.
#include "engine/render/renderer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "engine/render/render_scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "tests/engine/render/render_test_scene.h"

namespace {

using namespace render_test;
namespace fs = std::filesystem;

// Draws a small arena into an offscreen window and judges the renderer by counting pixels: how
// many have an object's hue, how many changed between two captures, how many got darker or
// brighter. The fixtures share one window and one engine, and a renderer must be gone before the
// window whose GL context it uses. CaptureFrame shows the scene as it stands at the call, so tests
// change a field and capture again without running a frame. Draw call and object counts come from
// the statistics of the last frame drawn. Further tests cover the GL contexts, PNG files, shaders
// that do not build and windows without a display.
class ArenaRender : public OffscreenRender {
 protected:
  void SetUp() override {
    OffscreenRender::SetUp();
    // A skip inside the base's SetUp returns from that function alone. Without this check the code
    // would go on and dereference an engine that was not made.
    if (IsSkipped()) return;
    BuildArena(*engine);
    renderer = Attach();
    mover = engine->Find("Mover");
    ASSERT_NE(mover, nullptr);
  }
  eng::Renderer* renderer = nullptr;
  eng::Object* mover = nullptr;
};

TEST_F(ArenaRender, PictureShowsEveryObjectInItsColour) {
  Frames(30);
  eng::Image shot = renderer->CaptureFrame();
  ASSERT_EQ(shot.width, kWidth_px);
  ASSERT_EQ(shot.height, kHeight_px);
  EXPECT_GT(DistinctColours(shot), 40) << "flat picture";
  EXPECT_LT(LargestColourShare(shot), 0.85) << "one colour fills the picture";  // the floor is flat: most of it
  struct Case {
    const char* name;
    eng::Vec3 colour;
  };
  for (const Case& c : {Case{"red box", kRed}, Case{"blue sphere", kBlue}, Case{"yellow capsule", kYellow},
                        Case{"green mover", kGreen}}) {
    // Pixels are matched by the angle between colours, not by brightness, so lit and shaded sides
    // of an object both count.
    EXPECT_GT(CountLike(shot, c.colour), 60) << c.name << " is not in the picture";
  }
  // The control: matching so loose that it accepted anything would count magenta here as well.
  EXPECT_EQ(CountLike(shot, kMagenta), 0) << "a colour nothing has";
  // The floor, the box, the sphere, the capsule and the mover. The light and the camera have no
  // mesh.
  EXPECT_EQ(renderer->LastFrameStats().objects, 5);
}

TEST_F(ArenaRender, PictureChangesWhenAnObjectMoves) {
  // The camera stops following; the mover slides across its view.
  Frames(2);
  // With the camera following, the whole view would shift and the difference would say nothing
  // about the object.
  engine->Find("Eye")->GetComponent<eng::Camera>()->target = nullptr;
  eng::Image before = renderer->CaptureFrame();
  mover->SetPosition(mover->Position() + eng::Vec3{1.5f, 0, 1.0f});
  Frames(2);
  eng::Image after = renderer->CaptureFrame();
  EXPECT_GT(DifferingPixels(before, after), 300);
  EXPECT_GT(CountLike(after, kGreen), 60);
  // Nothing moved: the same picture.
  EXPECT_EQ(DifferingPixels(after, renderer->CaptureFrame()), 0);
}

TEST_F(ArenaRender, ShadowsDarkenTheFloorOnlyWhereCastersBlockTheLight) {
  Frames(10);
  eng::Image with = renderer->CaptureFrame();
  engine->Find("Sun")->GetComponent<eng::DirectionalLight>()->shadows = false;
  eng::Image without = renderer->CaptureFrame();
  int darker = 0, brighter = 0;
  for (std::size_t i = 0; i + 3 < with.rgba.size(); i += 4) {
    // The sum of three channels runs from 0 to 765, so the 45 below is 15 a channel on average,
    // and the 6 leaves room for rounding.
    int lum_with = with.rgba[i] + with.rgba[i + 1] + with.rgba[i + 2];
    int lum_without = without.rgba[i] + without.rgba[i + 1] + without.rgba[i + 2];
    if (lum_with < lum_without - 45) ++darker;
    if (lum_with > lum_without + 6) ++brighter;
  }
  EXPECT_GT(darker, 200) << "no shadows drawn";
  EXPECT_EQ(brighter, 0) << "a shadow made something brighter";
  // Nothing casts: no shadow pass at all.
  for (auto* r : engine->FindComponents<eng::MeshRenderer>()) r->cast_shadow = false;
  // The light's shadows go back on, so the count of 0 comes from the objects' own flags and not
  // from the light.
  engine->Find("Sun")->GetComponent<eng::DirectionalLight>()->shadows = true;
  renderer->DrawFrame();
  EXPECT_EQ(renderer->LastFrameStats().shadow_casters, 0);
}

TEST_F(ArenaRender, StruckPartFlashesAndFadesBackOnGameTime) {
  auto* box = engine->Find("RedBox")->GetComponent<eng::MeshRenderer>();
  Frames(10);
  int red_before = CountLike(renderer->CaptureFrame(), kRed);
  ASSERT_GT(red_before, 60);
  // No frame runs between this and the next capture, so the picture shows the flash at its full
  // strength.
  box->Flash(0.5f);
  eng::Image flashing = renderer->CaptureFrame();
  EXPECT_LT(CountLike(flashing, kRed), red_before / 10) << "still red while flashing";
  int white = 0;
  for (std::size_t i = 0; i + 3 < flashing.rgba.size(); i += 4) {
    if (flashing.rgba[i] > 245 && flashing.rgba[i + 1] > 245 && flashing.rgba[i + 2] > 245) ++white;
  }
  EXPECT_GT(white, red_before / 2) << "the flash is not white";
  // Longer than the flash's 0.5 s, so the red should be back in full; a tenth is allowed for.
  Frames(36);  // 0.6 s
  EXPECT_GT(CountLike(renderer->CaptureFrame(), kRed), red_before * 9 / 10) << "the flash did not fade";
}

TEST_F(ArenaRender, ParticlesFromASourceAreDrawnInOneCall) {
  Frames(5);
  int calls_without = renderer->LastFrameStats().draw_calls;
  eng::Vec3 at = mover->Position() + eng::Vec3{0, 1.2f, 0};
  // Keeps its own copy of the position and lays the 30 sprites out 6 to a row in 5 rows, 6 cm
  // apart: number 29 lands at x 0.15 and y 0.24 from the point.
  eng::ParticleSource spray = [at](eng::ParticleList& out) {
    for (int i = 0; i < 30; ++i) out.Add(at + eng::Vec3{0.06f * (i % 6) - 0.15f, 0.06f * (i / 6), 0}, 0.12f, kMagenta);
  };
  eng::RenderScene::Of(*engine).AddParticleSource(spray);
  Frames(1);
  EXPECT_EQ(renderer->LastFrameStats().particles, 30);
  // The 30 sprites add one call together, not one apiece.
  EXPECT_EQ(renderer->LastFrameStats().draw_calls, calls_without + 1);
  EXPECT_GT(CountLike(renderer->CaptureFrame(), kMagenta), 40);
  eng::RenderScene::Of(*engine).RemoveParticleSource(spray);
  EXPECT_EQ(CountLike(renderer->CaptureFrame(), kMagenta), 0);
}

TEST_F(ArenaRender, ParticleEffectSpraysAreDrawnWhereTheirObjectIs) {
  eng::Object* nozzle = engine->CreateObject("Nozzle", mover);
  // One metre above the mover in the mover's own space, so the spray has to follow its parent's
  // pose to show up here.
  nozzle->SetLocalPosition({0, 1.0f, 0});
  nozzle->SetLocalRotation(eng::Quat::AngleAxis(-90, eng::Vec3::Right()));  // spraying up
  auto* fx = nozzle->AddComponent<eng::ParticleEffect>();
  fx->count = 300;
  fx->lifetime_s = 2.0f;
  fx->duration = 2.0f;
  // Slow and without gravity: in the 20 frames below a particle gets about 0.2 m away, so the
  // cloud stays close to the nozzle and dense enough to count.
  fx->speed = 0.6f;
  fx->gravity = 0;
  fx->size = 0.2f;
  fx->colour = {kMagenta.x, kMagenta.y, kMagenta.z, 1};
  fx->Play();
  Frames(20);
  ASSERT_GT(fx->ParticleCount(), 0u);
  EXPECT_EQ(renderer->LastFrameStats().particles, static_cast<int>(fx->ParticleCount()));
  // The angle allowed is 20 degrees and not the usual 12, so magenta mixed with some of what lies
  // behind it still counts.
  EXPECT_GT(CountLike(renderer->CaptureFrame(), kMagenta, 20.0f), 40);
  fx->Stop();
  Frames(1);
  EXPECT_EQ(renderer->LastFrameStats().particles, 0);
}

TEST_F(ArenaRender, SurfacesPaintTheirMeshesWithoutMoreDrawCalls) {
  Frames(10);
  // The view has to stand still, because the pictures are compared pixel by pixel below.
  engine->Find("Eye")->GetComponent<eng::Camera>()->target = nullptr;
  const eng::Image plain = renderer->CaptureFrame();
  const int calls = renderer->LastFrameStats().draw_calls;
  auto* sphere = engine->Find("BlueSphere")->GetComponent<eng::MeshRenderer>();
  // The sphere looks at the camera: its face shows, dark ink on blue.
  const eng::Vec3 eye = engine->Find("Eye")->Position();
  sphere->Owner()->SetRotation(eng::Quat::LookRotation(eye - sphere->Owner()->Position()));
  sphere->surface = eng::MeshSurface::Face;
  auto* floor = engine->Find("Floor")->GetComponent<eng::MeshRenderer>();
  floor->surface = eng::MeshSurface::Stone;
  const eng::Image painted = renderer->CaptureFrame();
  // The same number of calls with two surfaces painted: a surface must not split its shape's
  // batch.
  EXPECT_EQ(renderer->LastFrameStats().draw_calls, calls);
  // Ink: pixels of the blue head in the plain picture that are dark in another.
  auto ink = [&](const eng::Image& img) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
      // The plain picture decides which pixels belong to something blue, so dark pixels on other
      // objects do not count as ink.
      const bool blue = plain.rgba[i + 2] > plain.rgba[i] + 60 && plain.rgba[i + 2] > plain.rgba[i + 1] + 40;
      n += blue && std::max({img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]}) < 60;
    }
    return n;
  };
  EXPECT_GT(ink(painted), 8) << "no eyes, brows or mouth";
  // An eighth of the picture, 7200 pixels, has to change by more than 12 levels. The face alone is
  // too small for that, so the floor must show its stones.
  EXPECT_GT(DifferingPixels(plain, painted, 12), kWidth_px * kHeight_px / 8) << "the floor's stones do not show";
  EXPECT_GT(CountLike(painted, kBlue), 60) << "the face hides the head's colour";
  // A struck part flashes over its paint.
  sphere->Flash(1.0f);
  EXPECT_EQ(ink(renderer->CaptureFrame()), 0) << "the face still shows through the flash";
}

TEST_F(ArenaRender, GlowingParticlesAddLightWhereCoveringOnesHideIt) {
  Frames(5);
  engine->Find("Eye")->GetComponent<eng::Camera>()->target = nullptr;
  // The sphere's radius is 0.7, so the sprite hangs 0.2 m clear of its surface, on the side the
  // camera looks from.
  const eng::Vec3 at = engine->Find("BlueSphere")->Position() + eng::Vec3{0, 0, -0.9f};
  float glow = 0;
  // Refers to the local glow instead of copying it, so setting it to 1 later changes the next
  // capture without adding a new source. The source must be removed before these locals go out of
  // scope.
  eng::ParticleSource spark = [&](eng::ParticleList& out) { out.Add(at, 0.6f, {0.9f, 0.9f, 0.1f}, 1.0f, glow); };
  const eng::Image base = renderer->CaptureFrame();
  eng::RenderScene::Of(*engine).AddParticleSource(spark);
  const eng::Image covering = renderer->CaptureFrame();
  glow = 1;
  const eng::Image glowing = renderer->CaptureFrame();
  eng::RenderScene::Of(*engine).RemoveParticleSource(spark);
  int hidden = 0, brighter = 0, darker = 0;
  for (std::size_t i = 0; i + 3 < base.rgba.size(); i += 4) {
    // The yellow sprite has little blue in it, so where it covers the sphere the blue channel
    // drops.
    hidden += covering.rgba[i + 2] + 60 < base.rgba[i + 2];  // the sphere's blue covered by yellow
    int sum_base = 0, sum_glow = 0;
    for (int c = 0; c < 3; ++c) {
      sum_base += base.rgba[i + c];
      sum_glow += glowing.rgba[i + c];
      // Counted by channel, because a sum could hide a loss in blue behind a gain in red and
      // green. Two levels are left for rounding.
      darker += glowing.rgba[i + c] + 2 < base.rgba[i + c];
    }
    brighter += sum_glow > sum_base + 30;
  }
  EXPECT_GT(hidden, 100);
  EXPECT_GT(brighter, 100);
  EXPECT_EQ(darker, 0) << "a glowing sprite took light away";
}

TEST_F(OffscreenRender, MultisamplingSmoothsEdgesAndKeepsThePicture) {
  BuildArena(*engine);
  eng::RendererOptions options;
  options.msaa_samples = 4;
  eng::Renderer* r = Attach(options);
  ASSERT_NE(r, nullptr);
  Frames(10);
  const eng::Image smooth = r->CaptureFrame();
  // The same frame without: a second engine and renderer on the same window.
  eng::Image sharp;
  {
    // The old engine goes first and takes its renderer with it, so r must not be used from here
    // on. Its picture has already been copied out.
    engine.reset();
    engine = std::make_unique<eng::Engine>();
    BuildArena(*engine);
    eng::Renderer* plain = Attach();
    ASSERT_NE(plain, nullptr);
    Frames(10);
    sharp = plain->CaptureFrame();
  }
  // Mostly the same picture: only edges differ, and there the multisampled one has in-between colours.
  const int differing = DifferingPixels(smooth, sharp, 8);
  EXPECT_GT(differing, 50) << "no edge was smoothed";
  // At most a tenth of the picture, 5760 pixels, may differ. Edges are thin, so more than that
  // would mean the surfaces themselves changed.
  EXPECT_LT(differing, kWidth_px * kHeight_px / 10);
  // Edge pixels that average two surfaces add colours that the picture with hard edges does not
  // have.
  EXPECT_GT(DistinctColours(smooth), DistinctColours(sharp));
}

// Multisampled in bands, a band of rows at a time through a framebuffer one
// band high: the same picture as the whole frame at once, UI included (a
// panel and text across the bands' edges, a mask that clips across them).
TEST_F(OffscreenRender, MultisampledInBandsIsTheSamePicture) {
  // Builds the whole scene, UI and renderer anew for a given number of bands, so the band count is
  // all that differs between two pictures.
  auto draw = [&](int bands) {
    engine.reset();
    eng::UiSystem::SetFontFile(BRAWLER_FONT_FILE);
    engine = std::make_unique<eng::Engine>();
    BuildArena(*engine);
    eng::RegisterUiTypes();
    eng::Object* canvas = engine->CreateObject("CanvasUI");
    canvas->AddComponent<eng::Canvas>();
    // Anchors and pivot are all at (0, 0), so a position is the distance from the parent's corner
    // to the rectangle's own corner, in canvas units.
    auto rect = [&](const char* name, eng::Vec2 at, eng::Vec2 size, eng::Object* parent) {
      eng::Object* o = engine->CreateObject(name, parent);
      auto* rt = o->AddComponent<eng::RectTransform>();
      rt->anchor_min = rt->anchor_max = rt->pivot = {0, 0};
      rt->anchored_position = at;
      rt->size = size;
      return o;
    };
    // Canvas units are 1334 x 750 over the 320 x 180 picture: 4.17 a pixel, so edges fall between pixels.
    auto* panel = rect("Panel", {101, 90}, {301, 555}, canvas)->AddComponent<eng::UiImage>();
    panel->colour = {1, 0.5f, 0};
    // Partly see-through, so rows painted twice where two bands meet would come out stronger than
    // in the whole picture.
    panel->alpha = 0.7f;
    auto* label = rect("Text", {450, 150}, {500, 400}, canvas)->AddComponent<eng::Label>();
    label->font_size = 150;
    label->SetText("体力");
    eng::Object* view = rect("View", {1000, 203}, {250, 333}, canvas);
    view->AddComponent<eng::Mask>()->show_graphic = false;
    view->AddComponent<eng::UiImage>();
    // Reaches past the 250 x 333 mask on all four sides, from -100 to 400 and from -100 to 500, so
    // each edge seen in the picture is the mask's and not the image's.
    rect("Inside", {-100, -100}, {500, 600}, view)->AddComponent<eng::UiImage>()->colour = {0.2f, 0.9f, 0.9f};
    eng::RendererOptions options;
    options.msaa_samples = 4;
    options.msaa_bands = bands;
    eng::Renderer* r = Attach(options);
    // The empty picture makes the caller's check on its size or contents fail, so nothing is
    // compared with it.
    if (!r) return eng::Image{};
    Frames(10);
    return r->CaptureFrame();
  };
  const eng::Image whole = draw(1);
  ASSERT_FALSE(whole.Empty());
  // The mask is about 60 x 80 pixels, some 4800 in all, so 1000 leaves a wide margin. Without this
  // check two pictures that both lack the square would pass as equal.
  ASSERT_GT(CountLike(whole, {0.2f, 0.9f, 0.9f}, 4), 1000) << "the masked square is not drawn";
  struct Case {
    int bands;
    int most_differing;  // by more than 24 in a channel
  };
  // 7: the last band shorter. More bands than rows: one row each, where the
  // mask's edge may differ by a row (Mesa's software rasteriser lets a few
  // samples a row past a scissor edge, unless a band's own edge is there).
  for (const Case& c : {Case{2, 10}, Case{3, 10}, Case{7, 10}, Case{10 * kHeight_px, kWidth_px}}) {
    SCOPED_TRACE(testing::Message() << c.bands << " bands");
    const eng::Image banded = draw(c.bands);
    ASSERT_EQ(banded.width, whole.width);
    ASSERT_EQ(banded.height, whole.height);
    // The rasteriser's interpolation may round a sample's coverage the other way here and there.
    EXPECT_LE(DifferingPixels(banded, whole, 24), c.most_differing);
    // A finer look at the same pair: differences above 2 levels are allowed on ten times as many
    // pixels, still at most 100 of 57600 for the small band counts.
    EXPECT_LE(DifferingPixels(banded, whole, 2), c.most_differing * 10);
  }
}

TEST_F(ArenaRender, DrawCallsStayFewHoweverManyObjects) {
  Frames(2);
  const int arena_calls = renderer->LastFrameStats().draw_calls;
  EXPECT_LE(arena_calls, 6);  // shadows and colour, 3 shapes each
  const eng::MeshShape shapes[] = {eng::MeshShape::Box, eng::MeshShape::Sphere, eng::MeshShape::Capsule};
  for (int i = 0; i < 60; ++i) {
    auto* r = engine->CreateObject("Extra")->AddComponent<eng::MeshRenderer>();
    // 20 more of each shape. The arena already has all three, so no new batch comes into being and
    // the calls must stay the same.
    r->shape = shapes[i % 3];
    r->size = {0.3f, 0.6f, 0.3f};
    r->Owner()->SetPosition({-4.0f + 0.15f * i, 0.3f, 4.0f});
  }
  Frames(1);
  EXPECT_EQ(renderer->LastFrameStats().objects, 65);
  EXPECT_EQ(renderer->LastFrameStats().draw_calls, arena_calls);
}

TEST_F(ArenaRender, ResizedWindowIsDrawnAtItsNewSize) {
  Frames(2);
  window->SetSize(480, 200);
  Frames(1);
  EXPECT_EQ(renderer->LastFrameStats().width_px, 480);
  eng::Image shot = renderer->CaptureFrame();
  ASSERT_EQ(shot.width, 480);
  ASSERT_EQ(shot.height, 200);
  EXPECT_GT(CountLike(shot, kBlue), 60);
  EXPECT_GT(CountLike(shot, kGreen), 60);
}

TEST_F(ArenaRender, CameraFollowsTheTargetSoItStaysInView) {
  Frames(10);
  // Far to the side: without the camera following, it would leave the picture.
  mover->SetPosition({5.5f, 0.4f, -5.0f});
  // Two seconds are 8 follow times of 0.25 s, which leaves the camera a few millimetres short of
  // its goal.
  Frames(120);
  eng::Image shot = renderer->CaptureFrame();
  EXPECT_GT(CountLike(shot, kGreen), 60);
  // The target sits near the middle of the picture.
  long sum_x = 0, count = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint8_t* p = shot.Pixel(x, y);
      eng::Vec3 v{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
      // The same hue test as CountLike, but with a higher bar for brightness, and here the columns
      // are summed to find the middle of the green.
      if (v.y > 0.25f && eng::Dot(v.Normalized(), kGreen.Normalized()) > std::cos(12 * eng::kDegToRad)) {
        sum_x += x;
        ++count;
      }
    }
  }
  ASSERT_GT(count, 0);
  // The mean column must lie within 32 pixels of column 160.
  EXPECT_NEAR(static_cast<double>(sum_x) / count, shot.width / 2.0, shot.width * 0.1);
}

// --- one shader path on every kind of context ------------------------------------

TEST(GlContexts, TheSameStagesDrawTheSamePictureOnGlesAndDesktopGl) {
  struct Case {
    const char* name;
    eng::GlContext context;
    bool desktop_glsl;
  };
  eng::Image reference;
  for (const Case& c : {Case{"OpenGL ES 3.0", eng::GlContext::Gles3, false},
                        Case{"desktop GL 3.3 core, GLSL ES 3.00", eng::GlContext::DesktopCore, false},
                        Case{"desktop GL 3.3 core, GLSL 3.30", eng::GlContext::DesktopCore, true}}) {
    eng::WindowOptions options;
    options.offscreen = true;
    options.width_px = 320;
    options.height_px = 180;
    options.gl = c.context;
    std::string why;
    auto window = eng::Window::Open(options, &why);
    // Skipping returns from the whole test, so the contexts listed after an unavailable one are
    // not tried.
    if (!window) GTEST_SKIP() << c.name << " offscreen is not available here: " << why;
    EXPECT_EQ(window->IsGles(), c.context == eng::GlContext::Gles3) << c.name;
    // Declared outside the block, because the engine and its renderer must end with the block
    // while the window's context is still alive, and the picture is needed after that.
    eng::Image shot;
    {
      eng::Engine engine;
      BuildArena(engine);
      eng::RendererOptions renderer_options;
      renderer_options.desktop_glsl = c.desktop_glsl;
      eng::Renderer* r = eng::Renderer::Attach(engine, *window, renderer_options);
      ASSERT_NE(r, nullptr) << c.name;
      for (int i = 0; i < 10; ++i) engine.RunFrame(1.0f / 60.0f);
      shot = r->CaptureFrame();
    }
    EXPECT_GT(CountLike(shot, kYellow), 60) << c.name;
    // The first context's picture becomes the reference. The later ones may differ from it in
    // fewer than 1% of the pixels, 576 of them.
    if (reference.Empty()) {
      reference = shot;
    } else {
      EXPECT_LT(DifferingPixels(reference, shot), shot.width * shot.height / 100) << c.name;
    }
  }
}

// --- screenshots ------------------------------------------------------------------

// Reads back the PNGs WritePng makes (8-bit RGB, any filter) with zlib; empty on any fault.
eng::Image ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  eng::Image none;
  const std::uint8_t magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (b.size() < 8 || !std::equal(magic, magic + 8, b.begin())) return none;
  // PNG numbers have their highest byte first. The caller must have made sure that four bytes are
  // there.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
  };
  int w = 0, h = 0;
  std::vector<std::uint8_t> idat;
  bool ended = false;
  // A chunk is a length, a type, the data and a checksum, so it takes 12 bytes more than its data.
  // The loop stops at the IEND chunk or when no whole chunk can follow.
  for (std::size_t at = 8; at + 12 <= b.size() && !ended;) {
    std::uint32_t len = u32(at);
    if (at + 12 + len > b.size()) return none;
    std::string type(b.begin() + at + 4, b.begin() + at + 8);
    // The checksum covers the type and the data but not the length, hence len + 4 bytes starting
    // at the type.
    if (crc32(crc32(0, Z_NULL, 0), &b[at + 4], len + 4) != u32(at + 8 + len)) return none;  // damaged chunk
    const std::uint8_t* data = &b[at + 8];
    if (type == "IHDR") {
      w = static_cast<int>(u32(at + 8));
      h = static_cast<int>(u32(at + 12));
      // Accepts 8 bits a channel, colour type 2 (RGB) and no interlacing, which is all the row
      // decoding below can handle.
      if (data[8] != 8 || data[9] != 2 || data[12] != 0) return none;
    } else if (type == "IDAT") {
      // The compressed stream may be split over several chunks, and the pieces make sense only
      // when joined in order.
      idat.insert(idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  if (!ended || w <= 0 || h <= 0) return none;
  const std::size_t row = static_cast<std::size_t>(w) * 3;
  // Each row has one filter byte ahead of its pixels: a picture 320 wide takes 961 bytes a row.
  std::vector<std::uint8_t> raw((row + 1) * h);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK || raw_size != raw.size()) return none;
  eng::Image img;
  img.width = w;
  img.height = h;
  img.rgba.assign(static_cast<std::size_t>(w) * h * 4, 255);
  // The filters treat the row above the first one as all zeros.
  std::vector<std::uint8_t> prev(row, 0), cur(row);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = &raw[(row + 1) * y];
    for (std::size_t i = 0; i < row; ++i) {
      // The neighbours one pixel, or 3 bytes, to the left, above, and above to the left. The left
      // one is read from the row being decoded, so bytes must be done in order.
      int a = i >= 3 ? cur[i - 3] : 0, up = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      int pred = 0;
      switch (line[0]) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = up; break;
        case 3: pred = (a + up) / 2; break;
        case 4: {
          // The Paeth filter: picks the neighbour nearest to left + up - corner, with ties going
          // to left, then up. For left 10, up 20 and corner 10 the estimate is 20, so up is
          // chosen.
          int p = a + up - c, pa = std::abs(p - a), pb = std::abs(p - up), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
          break;
        }
        default: return none;
      }
      // The sum wraps at 256, as the filters require: 250 + 10 gives 4.
      cur[i] = static_cast<std::uint8_t>(line[1 + i] + pred);
    }
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < 3; ++ch) img.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + ch] = cur[x * 3 + ch];
    }
    prev.swap(cur);
  }
  return img;
}

class Screenshots : public ArenaRender {
 protected:
  // The process id keeps test processes running at the same time out of each other's folder, which
  // TearDown deletes whole.
  fs::path dir = fs::temp_directory_path() / ("render_test_" + std::to_string(::getpid()));
  void SetUp() override {
    ArenaRender::SetUp();
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    ArenaRender::TearDown();
  }
};

TEST_F(Screenshots, PngHoldsThePictureDrawn) {
  Frames(5);
  const std::string path = (dir / "shot.png").string();
  ASSERT_TRUE(renderer->SaveScreenshot(path));
  eng::Image read = ReadPng(path);
  ASSERT_EQ(read.width, kWidth_px) << "not a PNG we can read back";
  ASSERT_EQ(read.height, kHeight_px);
  // PNG loses nothing and nothing moved in between, so a threshold of 0 holds: not one channel may
  // be off by a level.
  EXPECT_EQ(DifferingPixels(read, renderer->CaptureFrame(), 0), 0);
}

TEST_F(Screenshots, UnwritablePathIsAnErrorNamingIt) {
  eng::LogCapture log;
  // The folder in between does not exist, so the file cannot be created, whatever rights the user
  // running the test has.
  const std::string path = (dir / "no_such_dir" / "shot.png").string();
  EXPECT_FALSE(renderer->SaveScreenshot(path));
  EXPECT_TRUE(log.Contains(eng::LogLevel::Error, path));
  eng::Image empty;
  EXPECT_FALSE(eng::WritePng(empty, (dir / "empty.png").string()));
  // An empty picture must be refused before the file is opened, or an empty file would be left
  // behind.
  EXPECT_FALSE(fs::exists(dir / "empty.png"));
}

// --- failing to start ----------------------------------------------------------

struct BrokenStage {
  const char* stage;
  const char* text;
  const char* log_mentions;  // something the driver's log says about the fault
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const BrokenStage& c, std::ostream* os) { *os << c.stage; }

class BrokenShader : public OffscreenRender, public ::testing::WithParamInterface<BrokenStage> {};

TEST_P(BrokenShader, RendererDoesNotStartAndSaysWhyWithTheShaderLog) {
  const BrokenStage& c = GetParam();
  BuildArena(*engine);
  eng::RendererOptions options;
  options.shader_overrides[c.stage] = c.text;
  // Starts listening after the arena is built, so the single error counted below is from attaching
  // the renderer.
  eng::LogCapture log;
  EXPECT_EQ(eng::Renderer::Attach(*engine, *window, options), nullptr);
  // A failed start must leave no half-made renderer on the engine, since the game goes on running
  // with it.
  EXPECT_EQ(eng::Renderer::Find(*engine), nullptr);
  ASSERT_EQ(log.Count(eng::LogLevel::Error), 1u);
  const std::string& line = log.Lines().front().text;
  EXPECT_NE(line.find(c.stage), std::string::npos) << line;
  EXPECT_NE(line.find(c.log_mentions), std::string::npos) << "no driver log in: " << line;

  // The game goes on without drawing...
  eng::Object* mover = engine->Find("Mover");
  mover->SetPosition({1, 0.4f, 0});
  Frames(3);
  EXPECT_EQ(mover->Position().x, 1);
  // ...and a renderer with working shaders still starts on the same window.
  ASSERT_NE(Attach(), nullptr);
  Frames(1);
  EXPECT_GT(CountLike(eng::Renderer::Find(*engine)->CaptureFrame(), kGreen), 30);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, BrokenShader,
    ::testing::Values(
        BrokenStage{"mesh.frag", "layout(location = 0) out vec4 o_colour;\nvoid main() { o_colour = undefined_thing; }\n",
                    "undefined_thing"},
        BrokenStage{"shadow.vert", "void main() { gl_Position = missing_matrix * vec4(1.0); }\n", "missing_matrix"},
        // Compiles alone, fails to link: an input no vertex stage writes.
        BrokenStage{"particle.frag",
                    "in vec3 v_unwritten;\nlayout(location = 0) out vec4 o_colour;\n"
                    "void main() { o_colour = vec4(v_unwritten, 1.0); }\n",
                    "v_unwritten"}),
    [](const ::testing::TestParamInfo<BrokenStage>& param_info) {
      // Test names may hold letters, digits and underscores, so mesh.frag becomes mesh_frag.
      std::string name = param_info.param.stage;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

// --- no display ------------------------------------------------------------------

// Sets an environment variable for one scope (unset when `value` is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may not survive the change made
    // next. had_ tells a variable that was unset from one set to an empty text, so the destructor
    // can restore either.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(WindowWithoutDisplay, SaysSoInOneLine) {
  struct Case {
    const char* driver;  // SDL_VIDEODRIVER, or null
    const char* says;
  };
  for (const Case& c : {Case{nullptr, "no display to open a window on"}, Case{"dummy", "SDL_VIDEODRIVER is \"dummy\""}}) {
    // These live for one pass of the loop, so the environment is back as it was before the next
    // case sets its own driver.
    ScopedEnv no_x("DISPLAY", nullptr), no_wayland("WAYLAND_DISPLAY", nullptr), driver("SDL_VIDEODRIVER", c.driver);
    eng::LogCapture log;
    std::string why;
    EXPECT_EQ(eng::Window::Open({}, &why), nullptr) << (c.driver ? c.driver : "no driver asked for");
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    // When the caller asks for the reason it gets it through the string and nothing is logged, so
    // the fault is not reported twice.
    EXPECT_EQ(log.Lines().size(), 0u) << "the caller reports it, once";
    // Nobody to hand the reason to: it is logged.
    EXPECT_EQ(eng::Window::Open({}), nullptr);
    EXPECT_TRUE(log.Has(eng::LogLevel::Error, "render: " + why));
  }
}

}  // namespace
