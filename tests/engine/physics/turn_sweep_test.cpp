// A sweeper that moved less than its thinnest half-size sweeps by its turn.
// The sync settles that from the rotations its bases were made from
// (TurnSweepsClearly) and reads the rotations back from the bases only when
// that is too near to tell: wherever it decides, it must agree with the test
// on the read-back rotations, near the threshold included.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine/physics/internal/world.h"

namespace {

using eng::Quat;
using eng::detail::ShapeDims;

// The dot of the rotations read back from two bases made from `from` and `to`.
float ReadBackDot(Quat from, Quat to) {
  btMatrix3x3 a, b;
  a.setRotation(btQuaternion(from.x, from.y, from.z, from.w));
  b.setRotation(btQuaternion(to.x, to.y, to.z, to.w));
  btQuaternion ra, rb;
  a.getRotation(ra);
  b.getRotation(rb);
  return ra.dot(rb);
}

// The read-back test as the sync runs it on those bases.
bool ReadBackSweeps(Quat from, Quat to, float linear, const ShapeDims& dims) {
  return eng::detail::TurnSweeps(ReadBackDot(from, to), linear, dims);
}

ShapeDims Box(eng::Vec3 half) {
  ShapeDims d;
  d.shape = eng::ColliderShape::Box;
  d.half_extents = half;
  return d;
}
ShapeDims Sphere(float r) {
  ShapeDims d;
  d.shape = eng::ColliderShape::Sphere;
  d.radius = r;
  return d;
}
ShapeDims Capsule(float r, float half_height) {
  ShapeDims d;
  d.shape = eng::ColliderShape::Capsule;
  d.axis = 0;
  d.radius = r;
  d.half_height = half_height;
  return d;
}

Quat Normalized(float x, float y, float z, float w) {
  const float l = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / l, y / l, z / l, w / l};
}

TEST(TurnSweep, WhereTheRotationsDecideTheyAgreeWithTheReadBackOnes) {
  std::mt19937 random(41);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  const ShapeDims shapes[] = {Box({0.04f, 0.35f, 0.04f}), Sphere(0.1f), Capsule(0.05f, 0.25f), Box({0.2f, 0.2f, 0.2f})};
  int decided = 0, undecided = 0;
  for (const ShapeDims& dims : shapes) {
    const float radius = eng::detail::BoundingRadius(dims), thinnest = eng::detail::ThinnestHalf(dims);
    for (int i = 0; i < 4000; ++i) {
      const Quat from = Normalized(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
      // Turns from none to a half turn; every fourth the same rotation negated.
      const float turn_deg = i % 3 == 0 ? uniform(0, 0.5f) : i % 3 == 1 ? uniform(0, 20) : uniform(0, 180);
      const eng::Vec3 axis{uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
      Quat to = Quat::AngleAxis(turn_deg, axis.LengthSquared() > 1e-4f ? axis.Normalized() : eng::Vec3::Up()) * from;
      if (i % 4 == 0) to = {-to.x, -to.y, -to.z, -to.w};
      if (!eng::detail::UnitTurn(from) || !eng::detail::UnitTurn(to)) continue;
      // Moves anywhere below the thinnest half-size, and right at the read-back threshold.
      float linear = uniform(0, thinnest);
      if (i % 2 == 0) {
        const float dot = ReadBackDot(from, to);
        const float angle = eng::kPi * std::sqrt(std::max(0.0f, 1.0f - dot * dot));
        const float offsets[] = {0, 1e-6f, -1e-6f, 1e-3f, -1e-3f, 0.02f, -0.02f};
        linear = thinnest - angle * radius + offsets[i / 2 % 7] * radius;
        if (!(linear >= 0 && linear < thinnest)) continue;
      }
      const int clearly = eng::detail::TurnSweepsClearly(from, to, linear, dims);
      if (clearly == 0) {
        ++undecided;
        continue;
      }
      ++decided;
      EXPECT_EQ(clearly > 0, ReadBackSweeps(from, to, linear, dims))
          << "turn " << turn_deg << " deg, linear " << linear << ", shape " << static_cast<int>(dims.shape);
    }
  }
  EXPECT_GT(decided, 0);
  EXPECT_GT(undecided, 0);  // the near ones were left to the read-back test
}

TEST(TurnSweep, ClearCasesAreDecidedAndRotationsOffUnitLengthAreNot) {
  const ShapeDims blade = Box({0.04f, 0.35f, 0.04f});
  const Quat still = Quat::AngleAxis(30, eng::Vec3::Up());
  // No turn, a small move: no sweep; a quarter turn: a sweep.
  EXPECT_EQ(eng::detail::TurnSweepsClearly(still, still, 0.001f, blade), -1);
  EXPECT_EQ(eng::detail::TurnSweepsClearly(still, Quat::AngleAxis(90, eng::Vec3::Right()) * still, 0.001f, blade), 1);
  EXPECT_TRUE(eng::detail::UnitTurn(still));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Quat off_unit[] = {{0, 0, 0, 1.001f}, {0, 0, 0, 0.999f}, {nan, 0, 0, 1}, {0, 0, 0, 0}};
  for (const Quat& q : off_unit) EXPECT_FALSE(eng::detail::UnitTurn(q)) << q.w;
  // Sizes that are not numbers leave it to the read-back test.
  EXPECT_EQ(eng::detail::TurnSweepsClearly(still, still, 0.001f, Box({nan, 0.3f, 0.1f})), 0);
}

}  // namespace
