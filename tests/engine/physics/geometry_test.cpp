// Whether a segment is within reach of a box: the quick answer agrees with the
// squared distance's at every reach, the edge of reach included (just inside,
// just outside, exactly there), for points and segments inside, beside and
// across turned boxes near the origin and far from it, and for coordinates
// that are not finite. Whether two boxes meet: settled only where Bullet's
// own box test gives the same answer.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/physics/internal/geometry.h"

namespace {

using eng::detail::BoxContact;
using eng::detail::BoxesMeet;
using eng::detail::SegmentBoxDistance2;
using eng::detail::SegmentBoxWithin;

// Each random case takes its expected answer from SegmentBoxDistance2, so the quick test is held
// to the slower one's exact verdict, not to a tolerance. The seed is fixed, so a failing box
// number comes up again on the next run.
TEST(SegmentBoxWithin, AgreesWithTheDistanceAtEveryReach) {
  std::mt19937 random(3);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto vec = [&](float lo, float hi) { return btVector3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); };
  int inside = 0, outside = 0;
  // Float spacing grows with distance: around 3000 m neighbouring values are about 0.00024 m
  // apart, so the last round tests the answers where rounding is far coarser than near the origin.
  for (float far_m : {0.0f, 40.0f, 3000.0f}) {
    for (int i = 0; i < 400; ++i) {
      const btVector3 half = vec(0.02f, 0.5f);
      // The axis need not be of unit length, because Bullet divides by its length when it makes
      // the quaternion from an axis and an angle.
      btQuaternion turn(vec(-1, 1), uniform(-3.1f, 3.1f));
      if (i % 4 == 0) turn = btQuaternion::getIdentity();
      const btTransform t(turn, vec(-far_m, far_m));
      // Points (a sphere's centre) and segments up to a metre long, about the box.
      const btVector3 a = t(vec(-0.8f, 0.8f));
      // Every third case has both ends equal, so the segment has no length and no direction to
      // divide by.
      const btVector3 b = i % 3 == 0 ? a : a + vec(-0.6f, 0.6f);
      const btScalar d2 = SegmentBoxDistance2(a, b, half, t);
      const btScalar d = std::sqrt(d2);
      // The margin follows the coordinates' size: 0.00002 m at the origin, 0.00082 m at 40 m and
      // about 0.06 m at 3000 m.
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
        // A distance of 0 makes several entries zero or negative, and these are dropped. The tiny
        // step above 0 stays: its square underflows to 0, and 0 <= 0 still counts as within reach.
        if (!(reach > 0)) continue;
        // The squares are compared, as d has already been rounded by the root: with reach equal to
        // d, d * d can land on either side of d2.
        const bool expected = d2 <= reach * reach;
        (expected ? inside : outside)++;
        EXPECT_EQ(SegmentBoxWithin(a, b, half, t, reach), expected)
            << "box " << i << " at " << far_m << " m, distance " << d << ", reach " << reach;
      }
    }
  }
  // At most 15600 comparisons are made (1200 boxes, 13 reaches). Both outcomes must be common, or
  // a function that gives one constant answer could come close to passing.
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

TEST(SegmentBoxWithin, NotFiniteCoordinatesGetTheDistancesAnswer) {
  const btVector3 half(0.2f, 0.3f, 0.1f);
  const btTransform t(btQuaternion::getIdentity(), btVector3(1, 0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The rows put NaN in one end, the same infinity in both ends (their difference is NaN),
  // infinity in one end, and opposite infinities.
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

// Bullet's narrow phase on two boxes, margins as the colliders set them:
// whether it finds a contact point at or below zero distance.
bool BulletBoxesTouch(const btVector3& half_a, const btTransform& ta, const btVector3& half_b,
                      const btTransform& tb) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btBoxShape shape_a(half_a), shape_b(half_b);
  // A half extent of 0.02 m gives a margin of 0.002 m, and from 0.1 m upwards it stays at 0.01 m.
  // Bullet's box keeps its outer size when the margin changes.
  shape_a.setMargin(std::min(0.01f, 0.1f * half_a[half_a.minAxis()]));
  shape_b.setMargin(std::min(0.01f, 0.1f * half_b[half_b.minAxis()]));
  btCollisionObject a, b;
  a.setCollisionShape(&shape_a), a.setWorldTransform(ta);
  b.setCollisionShape(&shape_b), b.setWorldTransform(tb);
  btCollisionObjectWrapper wa(nullptr, &shape_a, &a, ta, -1, -1), wb(nullptr, &shape_b, &b, tb, -1, -1);
  btCollisionAlgorithm* algorithm = dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  btManifoldResult result(&wa, &wb);
  btDispatcherInfo info;
  algorithm->processCollision(&wa, &wb, info, &result);
  btManifoldArray manifolds;
  algorithm->getAllContactManifolds(manifolds);
  // With no contact point at all the distance stays huge and the result is false. A manifold may
  // also hold points with a positive distance, which is why having one is not enough.
  btScalar d = BT_LARGE_FLOAT;
  for (int i = 0; i < manifolds.size(); ++i) {
    for (int j = 0; j < manifolds[i]->getNumContacts(); ++j) d = std::min(d, manifolds[i]->getContactPoint(j).getDistance());
  }
  // The dispatcher builds algorithms in memory of its own, so the destructor is called by hand and
  // must run before that memory is given back.
  algorithm->~btCollisionAlgorithm();
  dispatcher.freeCollisionAlgorithm(algorithm);
  return d <= 0;
}

TEST(BoxesMeet, SettlesOnlyWhatBulletsBoxTestAgreesWith) {
  std::mt19937 random(5);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto vec = [&](float lo, float hi) { return btVector3(uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)); };
  // The enum value is the index, so BoxContact's values must stay within 0 to 2.
  int counts[3] = {};
  for (float far_m : {0.0f, 40.0f, 3000.0f}) {
    for (int i = 0; i < 1500; ++i) {
      const btVector3 half_a = vec(0.02f, 0.5f), half_b = vec(0.02f, 0.5f);
      btQuaternion turn_a(vec(-1, 1), uniform(-3.1f, 3.1f)), turn_b(vec(-1, 1), uniform(-3.1f, 3.1f));
      if (i % 5 == 0) turn_a = btQuaternion::getIdentity();
      // Copied or identity turns make cross products of the boxes' edges vanish, a special case
      // for separating axes. At i = 7 the second box copies the first one's turn; at i = 70 both
      // are identity.
      if (i % 7 == 0) turn_b = i % 2 ? turn_a : btQuaternion::getIdentity();  // parallel edges
      const btTransform ta(turn_a, vec(-far_m, far_m));
      // The second box is placed relative to the first, so the pair stays within 0.9 m on each
      // axis even 3000 m out.
      const btTransform tb(turn_b, ta.getOrigin() + vec(-0.9f, 0.9f));
      const BoxContact settled = BoxesMeet(half_a, ta, half_b, tb, 1e-3f);
      ++counts[static_cast<int>(settled)];
      // An unsure answer is never wrong here; the two counts at the end keep a function that is
      // always unsure from passing.
      if (settled == BoxContact::kUnsure) continue;
      EXPECT_EQ(settled == BoxContact::kMeet, BulletBoxesTouch(half_a, ta, half_b, tb))
          << "pair " << i << " at " << far_m << " m";
    }
  }
  EXPECT_GT(counts[static_cast<int>(BoxContact::kApart)], 500);
  EXPECT_GT(counts[static_cast<int>(BoxContact::kMeet)], 500);
}

TEST(BoxesMeet, NearContactAndNotFiniteAreLeftToBullet) {
  const btVector3 half(0.2f, 0.3f, 0.1f);
  const btTransform at_origin(btQuaternion::getIdentity(), btVector3(0, 0, 0));
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Both boxes are 0.4 m wide along x, so their faces touch at x = 0.4. With a tolerance of 0.001,
  // the gap of 0.0005 at 0.4005 is left open, while 0.01 either way is settled.
  struct Case {
    const char* what;
    btTransform other;
    BoxContact expected;
  } cases[] = {
      {"faces touching", btTransform(btQuaternion::getIdentity(), btVector3(0.4f, 0, 0)), BoxContact::kUnsure},
      {"faces half a millimetre apart", btTransform(btQuaternion::getIdentity(), btVector3(0.4005f, 0, 0)),
       BoxContact::kUnsure},
      {"faces a centimetre apart", btTransform(btQuaternion::getIdentity(), btVector3(0.41f, 0, 0)),
       BoxContact::kApart},
      {"a centimetre deep", btTransform(btQuaternion::getIdentity(), btVector3(0.39f, 0, 0)), BoxContact::kMeet},
      {"not finite", btTransform(btQuaternion::getIdentity(), btVector3(nan, 0, 0)), BoxContact::kUnsure},
      {"infinitely far", btTransform(btQuaternion::getIdentity(), btVector3(inf, 0, 0)), BoxContact::kUnsure},
  };
  for (const Case& c : cases) EXPECT_EQ(BoxesMeet(half, at_origin, half, c.other, 1e-3f), c.expected) << c.what;
}

}  // namespace
