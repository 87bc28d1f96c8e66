#pragma once
// The render tests' scene, a small arena in a scene file's format (so the
// registered fields are what builds it), and looks at the pictures drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "engine/core/data_file.h"
#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"

namespace render_test {

// Saturated colours, far apart, so each object can be told apart in a picture.
inline constexpr eng::Vec3 kRed{0.9f, 0.1f, 0.1f};
inline constexpr eng::Vec3 kBlue{0.1f, 0.2f, 0.95f};
inline constexpr eng::Vec3 kYellow{0.95f, 0.85f, 0.1f};
inline constexpr eng::Vec3 kGreen{0.1f, 0.85f, 0.2f};
inline constexpr eng::Vec3 kMagenta{0.95f, 0.1f, 0.9f};

// A floor, a red box, a blue sphere, a yellow capsule, a green box the camera
// follows ("Mover", facing +z), a light from above and to the side.
inline constexpr const char* kArenaScene = R"({"objects": [
  {"name": "Floor", "position": [0, -0.1, 0], "components": [
    {"type": "MeshRenderer", "fields": {"shape": "Box", "size": [14, 0.2, 14],
                                        "colour": [0.55, 0.55, 0.52], "cast_shadow": false}}]},
  {"name": "RedBox", "position": [-2, 0.5, 2], "rotation": {"euler": [0, 20, 0]}, "components": [
    {"type": "MeshRenderer", "fields": {"shape": "Box", "size": [1, 1, 1], "colour": [0.9, 0.1, 0.1]}}]},
  {"name": "BlueSphere", "position": [0, 0.7, 3], "components": [
    {"type": "MeshRenderer", "fields": {"shape": "Sphere", "size": [1.4, 1.4, 1.4], "colour": [0.1, 0.2, 0.95]}}]},
  {"name": "YellowCapsule", "position": [2, 0.9, 2], "components": [
    {"type": "MeshRenderer", "fields": {"shape": "Capsule", "size": [0.6, 1.8, 0.6], "colour": [0.95, 0.85, 0.1]}}]},
  {"name": "Mover", "id": "mover", "position": [0, 0.4, -0.5], "components": [
    {"type": "MeshRenderer", "fields": {"shape": "Box", "size": [0.8, 0.8, 0.8], "colour": [0.1, 0.85, 0.2]}}]},
  {"name": "Sun", "rotation": {"euler": [55, 35, 0]}, "components": [
    {"type": "DirectionalLight", "fields": {"intensity": 0.9, "ambient": [0.35, 0.36, 0.4], "shadow_strength_01": 0.8}}]},
  {"name": "Eye", "components": [
    {"type": "Camera", "fields": {"target": {"ref": "mover"}, "distance_m": 5, "height_m": 3.5,
                                  "look_height_m": 0.5, "follow_time_s": 0.25, "background": [0.6, 0.75, 0.92]}}]}
]})";

// Builds the arena in `engine` (render types registered first).
inline void BuildArena(eng::Engine& engine) {
  eng::RegisterRenderTypes();
  auto file = eng::DataFile::Parse(kArenaScene, "render test arena", &engine.GetResources());
  ASSERT_TRUE(file) << "the arena scene does not load";
  eng::Instantiate(engine, *file);
}

// Pixels whose colour is `colour` under some light: the same hue and
// saturation (the angle between the RGB vectors is small), not too dark.
inline int CountLike(const eng::Image& image, eng::Vec3 colour, float max_angle_deg = 12.0f) {
  const eng::Vec3 want = colour.Normalized();
  const float min_cos = std::cos(max_angle_deg * eng::kDegToRad);
  int n = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.Pixel(x, y);
      eng::Vec3 v{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
      if (std::max({v.x, v.y, v.z}) < 0.12f) continue;
      if (eng::Dot(v.Normalized(), want) >= min_cos) ++n;
    }
  }
  return n;
}

// Distinct colours, each channel quantised to 16 levels.
inline int DistinctColours(const eng::Image& image) {
  std::set<int> seen;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    seen.insert((image.rgba[i] >> 4) << 8 | (image.rgba[i + 1] >> 4) << 4 | (image.rgba[i + 2] >> 4));
  }
  return static_cast<int>(seen.size());
}

// The share of pixels that have the most common (quantised) colour.
inline double LargestColourShare(const eng::Image& image) {
  std::vector<int> counts(4096, 0);
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    ++counts[(image.rgba[i] >> 4) << 8 | (image.rgba[i + 1] >> 4) << 4 | (image.rgba[i + 2] >> 4)];
  }
  int most = *std::max_element(counts.begin(), counts.end());
  return image.width * image.height > 0 ? static_cast<double>(most) / (image.width * image.height) : 0;
}

// Pixels that differ by more than `threshold` in some channel (same-sized images).
inline int DifferingPixels(const eng::Image& a, const eng::Image& b, int threshold = 24) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])) > threshold) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// An offscreen window of 320x180 with an engine and a renderer on it. Skips
// the test when this machine cannot make an offscreen GL context at all.
class OffscreenRender : public ::testing::Test {
 protected:
  static constexpr int kWidth_px = 320;
  static constexpr int kHeight_px = 180;

  void SetUp() override {
    eng::RegisterRenderTypes();
    eng::WindowOptions options;
    options.offscreen = true;
    options.width_px = kWidth_px;
    options.height_px = kHeight_px;
    std::string why;
    window = eng::Window::Open(options, &why);
    if (!window) {
      GTEST_SKIP() << "no offscreen GL on this machine (" << why
                   << "); scripts/install-deps installs Mesa's EGL and software GL";
    }
    engine = std::make_unique<eng::Engine>();
  }
  void TearDown() override {
    engine.reset();  // before the window: the renderer frees its GL objects on the live context
    window.reset();
  }

  // Attaches a renderer (failing the test when it does not start).
  eng::Renderer* Attach(eng::RendererOptions options = {}) {
    eng::Renderer* r = eng::Renderer::Attach(*engine, *window, std::move(options));
    EXPECT_NE(r, nullptr) << "the renderer did not start";
    return r;
  }
  void Frames(int n, float length_s = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) engine->RunFrame(length_s);
  }

  std::unique_ptr<eng::Window> window;  // declared first: outlives the engine
  std::unique_ptr<eng::Engine> engine;
};

}  // namespace render_test
