// Camera::WorldToViewport keeps the tangent of its field of view between
// calls: a changed fov_deg must reach the next projection.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/components.h"

namespace {

using eng::Vec2;
using eng::Vec3;

eng::Camera* MakeCamera(eng::Engine& engine, const char* name) {
  eng::Object* o = engine.CreateObject(name);
  o->SetPosition({1, 2, -3});
  o->SetRotation(eng::Quat::AngleAxis(20, Vec3::Up()));
  return o->AddComponent<eng::Camera>();
}

TEST(CameraViewport, AChangedFieldOfViewReachesTheNextProjection) {
  eng::Engine engine;
  eng::Camera* kept = MakeCamera(engine, "Kept");
  const Vec3 point{1.5f, 2.5f, 2};
  const float aspect = 16.0f / 9.0f;
  // The same camera through every angle (clamped ones too), each projection
  // the same bits as a camera that sees that angle first.
  for (float fov_deg : {50.0f, 30.0f, 50.0f, 170.0f, 200.0f, 0.5f, 1.0f, 90.0f}) {
    SCOPED_TRACE(fov_deg);
    kept->fov_deg = fov_deg;
    eng::Camera* fresh = MakeCamera(engine, "Fresh");
    fresh->fov_deg = fov_deg;
    Vec2 a, b;
    ASSERT_TRUE(kept->WorldToViewport(point, aspect, a));
    ASSERT_TRUE(fresh->WorldToViewport(point, aspect, b));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }
}

}  // namespace
