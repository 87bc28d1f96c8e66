// Whether a segment is within reach of a box: the quick answer agrees with the
// squared distance's at every reach, the edge of reach included (just inside,
// just outside, exactly there), for points and segments inside, beside and
// across turned boxes near the origin and far from it, and for coordinates
// that are not finite.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/physics/internal/geometry.h"

namespace {

using eng::detail::SegmentBoxDistance2;
using eng::detail::SegmentBoxWithin;

TEST(SegmentBoxWithin, AgreesWithTheDistanceAtEveryReach) {
  std::mt19937 random(3);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto vec = [&](float lo, float hi) { return btVector3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); };
  int inside = 0, outside = 0;
  for (float far_m : {0.0f, 40.0f, 3000.0f}) {
    for (int i = 0; i < 400; ++i) {
      const btVector3 half = vec(0.02f, 0.5f);
      btQuaternion turn(vec(-1, 1), uniform(-3.1f, 3.1f));
      if (i % 4 == 0) turn = btQuaternion::getIdentity();
      const btTransform t(turn, vec(-far_m, far_m));
      // Points (a sphere's centre) and segments up to a metre long, about the box.
      const btVector3 a = t(vec(-0.8f, 0.8f));
      const btVector3 b = i % 3 == 0 ? a : a + vec(-0.6f, 0.6f);
      const btScalar d2 = SegmentBoxDistance2(a, b, half, t);
      const btScalar d = std::sqrt(d2);
      const btScalar beyond_rounding = 2e-5f * (1 + far_m);  // just clear of where the answer goes to the distance
      const btScalar reaches[] = {d,
                                  d + beyond_rounding,
                                  d - beyond_rounding,
                                  std::nextafter(d, 0.0f),
                                  std::nextafter(d, 1.0f),
                                  d * 0.999f,
                                  d * 1.001f,
                                  d + 1e-4f,
                                  d - 1e-4f,
                                  d + 0.05f,
                                  d - 0.05f,
                                  0.001f,
                                  0.3f};
      for (btScalar reach : reaches) {
        if (!(reach > 0)) continue;
        const bool expected = d2 <= reach * reach;
        (expected ? inside : outside)++;
        EXPECT_EQ(SegmentBoxWithin(a, b, half, t, reach), expected)
            << "box " << i << " at " << far_m << " m, distance " << d << ", reach " << reach;
      }
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

TEST(SegmentBoxWithin, NotFiniteCoordinatesGetTheDistancesAnswer) {
  const btVector3 half(0.2f, 0.3f, 0.1f);
  const btTransform t(btQuaternion::getIdentity(), btVector3(1, 0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const btVector3 ends[][2] = {{{nan, 0, 0}, {1, 0, 0}},
                               {{1, 0, 0}, {1, nan, 0}},
                               {{inf, 0, 0}, {inf, 0, 0}},
                               {{-inf, 0, 0}, {1, 0, 0}},
                               {{1, inf, 0}, {1, -inf, 0}}};
  for (const auto& [a, b] : ends) {
    for (btScalar reach : {0.01f, 1.0f, 1e6f}) {
      EXPECT_EQ(SegmentBoxWithin(a, b, half, t, reach), SegmentBoxDistance2(a, b, half, t) <= reach * reach)
          << a.x() << " " << a.y() << " to " << b.x() << " " << b.y() << ", reach " << reach;
    }
  }
}

}  // namespace
