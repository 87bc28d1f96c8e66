// The body sync's lane forms against the scalar ones they stand for, bit for
// bit, over random poses and awkward values (signed zeros, denormals, huge,
// not finite, not of unit length).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/physics/internal/world.h"

namespace {

using eng::Quat;
using eng::Vec3;

bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

std::vector<float> Awkward() {
  const float inf = std::numeric_limits<float>::infinity();
  return {0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -1e-40f, 1e30f, -1e30f, 0.5f, inf, std::numeric_limits<float>::quiet_NaN()};
}

// Random poses and centres, every fourth with an awkward value in one place.
template <class Check>
void ForPoses(Check&& check) {
  std::mt19937 random(7);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  const std::vector<float> awkward = Awkward();
  for (int i = 0; i < 3000; ++i) {
    eng::detail::Pose pose;
    pose.position = {uniform(-50, 50), uniform(-5, 5), uniform(-50, 50)};
    pose.rotation = Quat{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    if (i % 2 == 0) pose.rotation = pose.rotation.Normalized();
    pose.scale = {uniform(0.1f, 3), uniform(0.1f, 3), uniform(0.1f, 3)};
    Vec3 center{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    if (i % 3 == 0) center = {0, uniform(-1, 1), 0};
    if (i % 4 == 0) {
      float* slots[] = {&pose.rotation.x, &pose.rotation.y, &pose.rotation.z, &pose.rotation.w, &pose.scale.x,
                        &pose.scale.y,    &pose.scale.z,    &center.x,        &center.y,        &center.z};
      *slots[(i / 4) % 10] = awkward[(i / 40) % awkward.size()];
    }
    check(pose, center);
  }
}

TEST(SyncBits, ShapeOffsetInLanesIsTheScalarOne) {
  ForPoses([](const eng::detail::Pose& pose, Vec3 center) {
    const Vec3 scalar = eng::detail::ShapeOffset(pose, center);
    const Vec3 lanes = eng::detail::ShapeOffsetLanes(pose, center);
    EXPECT_TRUE(SameBits(scalar, lanes)) << scalar.x << " " << scalar.y << " " << scalar.z << " vs " << lanes.x << " "
                                         << lanes.y << " " << lanes.z;
  });
}

TEST(SyncBits, ABoxsExtentIsTheAbsoluteBasisDottedWithItsHalfExtents) {
  const std::vector<float> awkward = Awkward();
  ForPoses([&, i = 0](const eng::detail::Pose& pose, Vec3 center) mutable {
    btMatrix3x3 basis;
    basis.setRotation(btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w));
    if (++i % 5 == 0) basis[i % 3][i / 3 % 3] = awkward[i / 15 % awkward.size()];  // any matrix, not only rotations
    eng::detail::ShapeDims dims;
    dims.shape = eng::ColliderShape::Box;
    dims.half_extents = {std::fabs(center.x) + pose.scale.x, std::fabs(center.y), std::fabs(center.z) * 40};
    const btMatrix3x3 abs = basis.absolute();
    const btVector3 h = eng::detail::ToBt(dims.half_extents);
    const btVector3 expected(abs[0].dot(h), abs[1].dot(h), abs[2].dot(h));
    const btVector3 extent = eng::detail::ShapeExtent(dims, basis);
    EXPECT_EQ(std::memcmp(expected.m_floats, extent.m_floats, 3 * sizeof(float)), 0)
        << expected.x() << " " << expected.y() << " " << expected.z() << " vs " << extent.x() << " " << extent.y()
        << " " << extent.z();
  });
}

}  // namespace
