// The body sync's lane forms against the scalar ones they stand for, bit for
// bit, over random poses and awkward values (signed zeros, denormals, huge,
// not finite, not of unit length).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/physics/internal/world.h"

namespace {

using eng::Quat;
using eng::Vec3;

// Comparing bytes tells 0 from -0 and lets a NaN equal the same NaN; == would do the opposite in
// both cases.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

std::vector<float> Awkward() {
  const float inf = std::numeric_limits<float>::infinity();
  // 1e-40 is below the smallest normal float, and 1e30 overflows to infinity once squared.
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
    // The odd poses keep a rotation that is not of unit length, so code that relies on a
    // normalized quaternion shows up.
    if (i % 2 == 0) pose.rotation = pose.rotation.Normalized();
    pose.scale = {uniform(0.1f, 3), uniform(0.1f, 3), uniform(0.1f, 3)};
    Vec3 center{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    if (i % 3 == 0) center = {0, uniform(-1, 1), 0};
    if (i % 4 == 0) {
      // The slot moves on with every fourth pose and the value after all ten slots: i = 0 to 36
      // put 0 in each slot in turn, and i = 40 starts again with -0. All 11 values take 440 poses.
      // It is written after the normalizing, which would otherwise spread it over the whole
      // rotation.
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
    // The values are printed to about six digits, so two results that differ only in their last
    // bits can look the same in the message.
    EXPECT_TRUE(SameBits(scalar, lanes)) << scalar.x << " " << scalar.y << " " << scalar.z << " vs " << lanes.x << " "
                                         << lanes.y << " " << lanes.z;
  });
}

TEST(SyncBits, ABoxsExtentIsTheAbsoluteBasisDottedWithItsHalfExtents) {
  const std::vector<float> awkward = Awkward();
  // The counter lives in the lambda and is kept from pose to pose, because ForPoses calls the one
  // object it was given and makes no copy.
  ForPoses([&, i = 0](const eng::detail::Pose& pose, Vec3 center) mutable {
    btMatrix3x3 basis;
    basis.setRotation(btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w));
    // At i = 15 this sets row 0, column 2 to awkward[1], which is -0. Row, column and value move
    // at different rates, so the values reach different places.
    if (++i % 5 == 0) basis[i % 3][i / 3 % 3] = awkward[i / 15 % awkward.size()];  // any matrix, not only rotations
    eng::detail::ShapeDims dims;
    dims.shape = eng::ColliderShape::Box;
    // On every third pose center.z is 0, so the box is flat there, and an infinite basis entry
    // times that zero gives NaN.
    dims.half_extents = {std::fabs(center.x) + pose.scale.x, std::fabs(center.y), std::fabs(center.z) * 40};
    const btMatrix3x3 abs = basis.absolute();
    const btVector3 h = eng::detail::ToBt(dims.half_extents);
    const btVector3 expected(abs[0].dot(h), abs[1].dot(h), abs[2].dot(h));
    const btVector3 extent = eng::detail::ShapeExtent(dims, basis);
    // Just the three coordinates are compared; the fourth float of the extent is left open.
    EXPECT_EQ(std::memcmp(expected.m_floats, extent.m_floats, 3 * sizeof(float)), 0)
        << expected.x() << " " << expected.y() << " " << expected.z() << " vs " << extent.x() << " " << extent.y()
        << " " << extent.z();
  });
}

// A body's box, made in lanes, against BoundsAround's scalar one and, while it
// sweeps, its union with the box at the pose swept from (std::min and std::max,
// NaN included), with the fourth floats zero as btVector3(x, y, z) makes them.
TEST(SyncBits, ABodysBoxIsItsShapesBoundsAndItsSweepsUnion) {
  eng::detail::WorldImpl world;
  // One body is refilled for every pose, so a field not set again in the loop carries over from
  // the pose before.
  eng::detail::Body body;
  const std::vector<float> awkward = Awkward();
  ForPoses([&, i = 0](const eng::detail::Pose& pose, Vec3 center) mutable {
    ++i;
    body.dims = {};
    body.dims.shape = i % 3 == 0 ? eng::ColliderShape::Box : eng::ColliderShape::Capsule;
    body.dims.half_extents = {std::fabs(center.x) + 0.1f, pose.scale.y, 0.3f};
    body.dims.radius = pose.scale.x;
    body.dims.half_height = std::fabs(center.z);
    btVector3 origin = eng::detail::ToBt(pose.position);
    if (i % 7 == 0) origin[i % 3] = awkward[i / 21 % awkward.size()];
    const btQuaternion turn(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w);
    body.object.setWorldTransform(btTransform(turn, origin));
    // Dimensions and rotation have just changed, so an extent kept from the last pose no longer
    // fits them.
    body.extent_known = false;
    body.sweeping = i % 2 == 0;
    btVector3 from_origin = origin + eng::detail::ToBt(center) * 3.0f;
    // These poses have an even i, so the body is sweeping and the start's box counts. At i = 10
    // the z coordinate is the one replaced.
    if (i % 4 == 2) from_origin[i / 4 % 3] = awkward[i / 12 % awkward.size()];  // awkward on one side only
    // The start has another rotation than the end, so its box needs an extent of its own; reusing
    // the end's would give a wrong union.
    body.sweep_from = btTransform(turn.inverse(), from_origin);
    world.SetBroadphaseBox(body);

    eng::Bounds box = eng::detail::ShapeBounds(body.dims, body.object.getWorldTransform());
    if (body.sweeping) {
      const eng::Bounds from = eng::detail::ShapeBounds(body.dims, body.sweep_from);
      // The order of arguments decides what NaN does: std::min(NaN, 1) is NaN but std::min(1, NaN)
      // is 1. A NaN in the current box therefore stays, and one in the start's box is dropped.
      box = {{std::min(box.min.x, from.min.x), std::min(box.min.y, from.min.y), std::min(box.min.z, from.min.z)},
             {std::max(box.max.x, from.max.x), std::max(box.max.y, from.max.y), std::max(box.max.z, from.max.z)}};
    }
    const btVector3 lo = eng::detail::ToBt(box.min), hi = eng::detail::ToBt(box.max);
    // All four floats are compared here, so a stray value in the unused fourth lane fails too.
    EXPECT_EQ(std::memcmp(lo.m_floats, body.box_lo.m_floats, sizeof lo.m_floats), 0)
        << i << ": " << lo.x() << " " << lo.y() << " " << lo.z() << " vs " << body.box_lo.x() << " "
        << body.box_lo.y() << " " << body.box_lo.z() << " " << body.box_lo.w();
    EXPECT_EQ(std::memcmp(hi.m_floats, body.box_hi.m_floats, sizeof hi.m_floats), 0)
        << i << ": " << hi.x() << " " << hi.y() << " " << hi.z() << " vs " << body.box_hi.x() << " "
        << body.box_hi.y() << " " << body.box_hi.z() << " " << body.box_hi.w();
  });
}

}  // namespace
