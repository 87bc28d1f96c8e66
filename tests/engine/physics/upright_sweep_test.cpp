// The sweep of one upright capsule against another in closed form, against
// Bullet's convex cast of the same shapes: head-on, grazing, passing by,
// moving apart, heights partly overlapping (the rounded ends meet), rising
// and coming down onto it; up and down against a level box; what it leaves to
// Bullet (already touching, slanted, over a box's rounded edge, a tilted box);
// the distance of two upright capsules, and of one to a level box.
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/internal/geometry.h"

namespace {

using eng::detail::SweepOutcome;
using eng::detail::SweepUprightCapsules;
using eng::detail::UprightCapsule;

// Records one cast's hit for comparison with the closed form. The base callback keeps the hit
// fraction but no normal, so the override stores it. The bool telling local from world space is
// ignored: the targets that get compared are unrotated, or yawed and hit vertically, so both
// frames give the same normal.
struct Closest : btCollisionWorld::ConvexResultCallback {
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
    m_closestHitFraction = r.m_hitFraction;
    normal = r.m_hitNormalLocal;
    // The returned fraction is the limit Bullet goes on with, so a farther hit could not replace
    // this one.
    return r.m_hitFraction;
  }
  btVector3 normal{0, 0, 0};
};

// One upright capsule moving against another that stands still. A b_half_height of zero makes the
// other a sphere.
struct Case {
  std::string name;
  btVector3 a;  // the moving capsule's centre
  btVector3 motion;
  btVector3 b;  // the other's centre
  btScalar b_half_height;
  SweepOutcome expected;
};

// The closed form runs first and must give the expected outcome; Bullet then casts the same two
// shapes, and fraction, normal and contact point are compared for hits.
TEST(UprightSweep, AgreesWithBulletsCast) {
  // Both capsules have this radius, so contact comes when their core segments are 0.6 apart.
  // Head-on from x = 0 towards 1.5, that is at x = 0.9, a fraction of 0.45 of the 2 m motion.
  // Passing at z = 0.58 therefore touches and 0.62 does not. In height, "ends too far apart"
  // leaves 2.75 - 0.9 - 1.2 = 0.65 between the cores, just over 0.6.
  constexpr btScalar kRadius = 0.3f, kHalfHeight = 0.6f;  // a 1.8 m walker
  const Case cases[] = {
      {"head-on", {0, 0.9f, 0}, {2, 0, 0}, {1.5f, 0.9f, 0}, kHalfHeight, SweepOutcome::kHit},
      {"head-on, lower", {0, 0.9f, 0}, {2, 0, 0}, {1.5f, 0.5f, 0}, kHalfHeight, SweepOutcome::kHit},
      {"slanted", {0, 0.9f, 0}, {1.2f, 0, 0.7f}, {1.0f, 0.9f, 0.9f}, kHalfHeight, SweepOutcome::kHit},
      {"grazing", {0, 0.9f, 0}, {2, 0, 0}, {1.5f, 0.9f, 0.58f}, kHalfHeight, SweepOutcome::kHit},
      {"passing by", {0, 0.9f, 0}, {2, 0, 0}, {1.5f, 0.9f, 0.62f}, kHalfHeight, SweepOutcome::kMiss},
      {"short of it", {0, 0.9f, 0}, {0.5f, 0, 0}, {1.5f, 0.9f, 0}, kHalfHeight, SweepOutcome::kMiss},
      {"moving apart", {0, 0.9f, 0}, {-1, 0, 0.2f}, {0.7f, 0.9f, 0}, kHalfHeight, SweepOutcome::kMiss},
      {"ends meet above", {0, 2.1f, 0}, {2, 0, 0}, {1.5f, 0.9f, 0}, kHalfHeight, SweepOutcome::kHit},
      {"ends meet below", {0, 0.9f, 0.1f}, {2, 0, 0}, {1.5f, 2.15f, 0}, kHalfHeight, SweepOutcome::kHit},
      {"a sphere's top", {0, 2.0f, 0}, {2, 0, 0}, {1.5f, 1.1f, 0}, 0, SweepOutcome::kHit},
      {"ends too far apart", {0, 2.75f, 0}, {2, 0, 0}, {1.5f, 0.9f, 0}, kHalfHeight, SweepOutcome::kMiss},
      {"rising under it", {0, 0.9f, 0}, {0, 1.5f, 0}, {0.3f, 2.9f, 0.1f}, kHalfHeight, SweepOutcome::kHit},
      {"coming down on it", {0.2f, 2.9f, 0}, {0, -1.5f, 0}, {0, 0.9f, 0.3f}, kHalfHeight, SweepOutcome::kHit},
      {"coming down beside it", {0.7f, 2.9f, 0}, {0, -1.5f, 0}, {0, 0.9f, 0}, kHalfHeight, SweepOutcome::kMiss},
      {"rising away", {0, 2.9f, 0}, {0, 0.5f, 0}, {0, 0.9f, 0}, kHalfHeight, SweepOutcome::kMiss},
      {"falling short", {0, 2.9f, 0}, {0, -0.15f, 0}, {0, 0.9f, 0}, kHalfHeight, SweepOutcome::kMiss},
      {"touching", {0, 0.9f, 0}, {1, 0, 0}, {0.59f, 0.9f, 0}, kHalfHeight, SweepOutcome::kUnsolved},
      {"slanted motion", {0, 0.9f, 0}, {1, 0.5f, 0}, {1.5f, 0.9f, 0}, kHalfHeight, SweepOutcome::kUnsolved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts outside the valid range, so a hit that left the fraction unset would fail the
    // comparison with Bullet's.
    btScalar fraction = -1;
    btVector3 normal, on_b;
    const SweepOutcome got = SweepUprightCapsules({c.a, kHalfHeight, kRadius}, c.motion,
                                                  {c.b, c.b_half_height, kRadius}, fraction, normal, on_b);
    // An ASSERT leaves the whole test, so the cases after a mismatch do not run; the trace above
    // names the one that failed.
    ASSERT_EQ(got, c.expected);

    // Bullet takes the full distance between the centres of the end spheres, hence twice the half
    // height.
    btCapsuleShape a_shape(kRadius, 2 * kHalfHeight);
    btCapsuleShape b_capsule(kRadius, 2 * c.b_half_height);
    btSphereShape b_sphere(kRadius);
    // The cast gives both arms of the conditional a common pointer type. The collision object does
    // not own its shape, so both candidates live on the stack until the case ends.
    btConvexShape* b_shape = c.b_half_height > 0 ? static_cast<btConvexShape*>(&b_capsule) : &b_sphere;
    btCollisionObject b_object;
    b_object.setCollisionShape(b_shape);
    b_object.setWorldTransform(btTransform(btQuaternion::getIdentity(), c.b));
    Closest cast;
    // Casts against this one object without needing a world. The final zero is the allowed
    // penetration.
    btCollisionWorld::objectQuerySingle(&a_shape, btTransform(btQuaternion::getIdentity(), c.a),
                                        btTransform(btQuaternion::getIdentity(), c.a + c.motion), &b_object, b_shape,
                                        b_object.getWorldTransform(), cast, 0);
    if (got == SweepOutcome::kUnsolved) continue;  // left to Bullet
    // hasHit() means the closest fraction fell below its initial 1, so a miss needs no separate
    // flag.
    ASSERT_EQ(cast.hasHit(), got == SweepOutcome::kHit);
    if (got != SweepOutcome::kHit) continue;
    // Bullet's cast stops within its tolerance (a fraction of a millimetre) short of contact.
    EXPECT_NEAR(fraction * c.motion.length(), cast.m_closestHitFraction * c.motion.length(), 5e-4f);
    btVector3 bullet_normal = cast.normal.normalized();
    // The closed form's normal points from b towards the moving capsule, against the motion.
    // Bullet's is turned the same way before the two are compared.
    if (bullet_normal.dot(c.motion) > 0) bullet_normal = -bullet_normal;
    // A cosine of 0.999 allows about 2.6 degrees between the two normals.
    EXPECT_GT(normal.dot(bullet_normal), 0.999f) << normal.x() << " " << normal.y() << " " << normal.z();
    EXPECT_NEAR(normal.length(), 1, 1e-5f);
    // The contact point is on b's surface, and a's surface, where it stops, along the normal.
    auto distance_to_core = [](const btVector3& p, const btVector3& center, btScalar half_height) {
      // Passing p as both ends makes a segment of no length, so the segment distance becomes that
      // of a point to the core. With a zero half height the core is a point too, which covers the
      // sphere.
      const btVector3 up(0, half_height, 0);
      return std::sqrt(eng::detail::SegmentSegmentDistance2(p, p, center - up, center + up));
    };
    EXPECT_NEAR(distance_to_core(on_b, c.b, c.b_half_height), kRadius, 1e-4f);
    // One radius out from the contact along the normal must lie on a's core where a stopped.
    // Head-on, the contact is at x = 1.2 and the normal is -x, giving 1.2 - 0.3 = 0.9, the stopped
    // centre's x.
    EXPECT_NEAR(distance_to_core(on_b + normal * kRadius, c.a + c.motion * fraction, kHalfHeight), 0, 1e-4f);
  }
}

}  // namespace

namespace {

// The motion is a single signed height, negative for down, since these cases move straight up or
// down.
struct BoxCase {
  std::string name;
  btVector3 a;  // the capsule's centre
  btScalar motion_y;
  btTransform box;
  SweepOutcome expected;
};

// Same scheme as the capsule test, with a box as the target and its collision margin as an extra
// input.
TEST(UprightSweep, UpAndDownAgainstALevelBoxAgreeWithBulletsCast) {
  constexpr btScalar kRadius = 0.3f, kHalfHeight = 0.6f;
  const btVector3 half(2, 0.5f, 1);
  // The margin rounds the box's edges, so the flat part of the top ends at 2 - 0.01 = 1.99 in x
  // and 0.99 in z. A centre at (1.98, -0.98) is over the flat part and gets solved; one at x =
  // 1.995 is over the rounding and is left to Bullet.
  constexpr btScalar kMargin = 0.01f;
  const btTransform level(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));  // top at y = 0
  // Turning about the vertical keeps top and bottom level, so this box is still solved, unlike the
  // tilted one.
  const btTransform yawed(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(0, -0.5f, 0));
  const btTransform ceiling(btQuaternion::getIdentity(), btVector3(0, 3.5f, 0));  // bottom at y = 3
  const btTransform tilted(btQuaternion(btVector3(1, 0, 0), 0.2f), btVector3(0, -0.5f, 0));
  // The capsule reaches 0.6 + 0.3 = 0.9 from its centre. From y = 1.5 its lowest point is 0.6
  // above the top face, so a drop of 1 hits at fraction 0.6 and a drop of 0.3 misses. At y = 0.9
  // the gap is zero, which counts as already touching.
  const BoxCase cases[] = {
      {"onto the middle", {0.3f, 1.5f, 0.2f}, -1, level, SweepOutcome::kHit},
      {"onto the flat part's edge", {1.98f, 1.2f, -0.98f}, -0.5f, level, SweepOutcome::kHit},
      {"onto a yawed box", {0.5f, 1.4f, 0.2f}, -1, yawed, SweepOutcome::kHit},
      {"up into a ceiling", {0.5f, 1.5f, 0}, 1, ceiling, SweepOutcome::kHit},
      {"falling short", {0, 1.5f, 0}, -0.3f, level, SweepOutcome::kMiss},
      {"rising off it", {0, 0.95f, 0}, 0.5f, level, SweepOutcome::kMiss},
      {"over the rounded edge", {1.995f, 1.2f, 0}, -0.5f, level, SweepOutcome::kUnsolved},
      {"already on it", {0, 0.9f, 0}, -0.5f, level, SweepOutcome::kUnsolved},
      {"a tilted box", {0, 1.5f, 0}, -1, tilted, SweepOutcome::kUnsolved},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const btVector3 motion(0, c.motion_y, 0);
    btScalar fraction = -1;
    btVector3 normal, on_b;
    const SweepOutcome got = eng::detail::SweepUprightCapsuleOntoBox({c.a, kHalfHeight, kRadius}, motion, half,
                                                                     kMargin, c.box, fraction, normal, on_b);
    ASSERT_EQ(got, c.expected);
    if (got == SweepOutcome::kUnsolved) continue;  // left to Bullet

    btCapsuleShape a_shape(kRadius, 2 * kHalfHeight);
    btBoxShape box(half);
    // Bullet keeps the box's outer size when the margin changes, so the faces stay at the half
    // extents and only the rounding follows kMargin.
    box.setMargin(kMargin);
    btCollisionObject b_object;
    b_object.setCollisionShape(&box);
    b_object.setWorldTransform(c.box);
    Closest cast;
    btCollisionWorld::objectQuerySingle(&a_shape, btTransform(btQuaternion::getIdentity(), c.a),
                                        btTransform(btQuaternion::getIdentity(), c.a + motion), &b_object, &box,
                                        c.box, cast, 0);
    ASSERT_EQ(cast.hasHit(), got == SweepOutcome::kHit);
    if (got != SweepOutcome::kHit) continue;
    // Fractions are scaled to distance travelled, so the tolerance is half a millimetre whatever
    // the length of the motion.
    EXPECT_NEAR(fraction * std::fabs(c.motion_y), cast.m_closestHitFraction * std::fabs(c.motion_y), 5e-4f);
    btVector3 bullet_normal = cast.normal.normalized();
    if (bullet_normal.dot(motion) > 0) bullet_normal = -bullet_normal;
    EXPECT_GT(normal.dot(bullet_normal), 0.999f);
    // Going down meets the top face, going up the bottom one: for the ceiling, 3.5 - 0.5 = 3.
    EXPECT_NEAR(on_b.y(), c.box.getOrigin().y() + (c.motion_y < 0 ? half.y() : -half.y()), 1e-5f);
  }
}

}  // namespace

namespace {

// Checks the closed form against the general segment distance. Radii are subtracted without
// clamping, so an overlap gives a negative distance: cores 0.3 apart give 0.3 - 0.6 = -0.3.
TEST(UprightSweep, DistanceIsTheCoresClosestPointsLessTheRadii) {
  constexpr btScalar kRadius = 0.3f, kHalfHeight = 0.6f;
  struct Pair {
    std::string name;
    btVector3 x, y;
    btScalar y_half_height;
  };
  const Pair pairs[] = {
      {"side by side", {0, 0.9f, 0}, {1.2f, 0.9f, 0.5f}, kHalfHeight},
      {"heights partly shared", {0, 0.9f, 0}, {0.8f, 1.7f, 0}, kHalfHeight},
      {"other below", {0, 2.9f, 0}, {0.2f, 0.9f, 0.1f}, kHalfHeight},
      {"other above", {0, 0.9f, 0}, {0.4f, 2.6f, 0}, kHalfHeight},
      {"a sphere beside", {0, 0.9f, 0}, {0.9f, 0.2f, 0}, 0},
      {"overlapping", {0, 0.9f, 0}, {0.3f, 1.0f, 0}, kHalfHeight},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    btScalar distance;
    btVector3 x_to_y, on_y;
    eng::detail::UprightDistance({p.x, kHalfHeight, kRadius}, {p.y, p.y_half_height, kRadius}, distance, x_to_y,
                                 on_y);
    const btVector3 up(0, kHalfHeight, 0), y_up(0, p.y_half_height, 0);
    const btScalar cores =
        std::sqrt(eng::detail::SegmentSegmentDistance2(p.x - up, p.x + up, p.y - y_up, p.y + y_up));
    EXPECT_NEAR(distance, cores - 2 * kRadius, 1e-5f);
    EXPECT_NEAR(x_to_y.length(), 1, 1e-5f);
    // on_y is on y's surface, the closest point to x's core along x_to_y.
    EXPECT_NEAR(std::sqrt(eng::detail::SegmentSegmentDistance2(on_y, on_y, p.y - y_up, p.y + y_up)), kRadius, 1e-5f);
    // Walks back from y's surface across the gap and x's radius to land on x's core. Side by side,
    // the cores are 1.3 apart and the distance is 0.7, so the walk is 0.7 + 0.3 = 1.0, which is
    // 1.3 less y's radius.
    const btVector3 on_x_core = on_y - x_to_y * (distance + kRadius);
    // The distance here is squared, so 1e-8 allows 0.1 mm.
    EXPECT_NEAR(eng::detail::SegmentSegmentDistance2(on_x_core, on_x_core, p.x - up, p.x + up), 0, 1e-8f);
  }
}

}  // namespace

namespace {

// Covers both the result and when there is one: the function returns false for a capsule beside
// the box or sunk into it, and for a tilted box.
TEST(UprightSweep, DistanceToALevelBoxIsTheSegmentsToTheBox) {
  constexpr btScalar kRadius = 0.3f, kHalfHeight = 0.6f;
  const btVector3 half(2, 0.5f, 1);
  const btTransform level(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));  // top at y = 0
  const btTransform yawed(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(0, -0.5f, 0));
  const btTransform tilted(btQuaternion(btVector3(1, 0, 0), 0.2f), btVector3(0, -0.5f, 0));
  struct Place {
    std::string name;
    btVector3 x;
    btTransform box;
    bool solved;
  };
  // The corner place sits exactly on the footprint's limits, x = 2 and z = -1, and must still be
  // solved. No margin is passed here, so the rounded edge that stops the sweep plays no part.
  const Place places[] = {
      {"above the middle", {0.3f, 0.95f, 0.2f}, level, true},
      {"above the footprint's corner", {2, 1.4f, -1}, level, true},
      {"above a yawed box", {0.5f, 1.2f, 0.2f}, yawed, true},
      {"below it", {0.5f, -2.0f, 0}, level, true},
      {"beside it", {2.2f, 0.95f, 0}, level, false},
      {"sunk into it", {0, 0.5f, 0}, level, false},
      {"above a tilted box", {0, 1.5f, 0}, tilted, false},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    btScalar distance;
    btVector3 x_to_y, on_y;
    ASSERT_EQ(eng::detail::UprightDistanceToLevelBox({p.x, kHalfHeight, kRadius}, half, p.box, distance, x_to_y, on_y),
              p.solved);
    // The outputs are read only after a solved result; they start uninitialised.
    if (!p.solved) continue;
    const btVector3 up(0, kHalfHeight, 0);
    // One radius comes off, the box having none. Above the middle the core's lower end is at 0.95
    // - 0.6 = 0.35, so the distance is 0.05.
    EXPECT_NEAR(distance, std::sqrt(eng::detail::SegmentBoxDistance2(p.x - up, p.x + up, half, p.box)) - kRadius,
                1e-5f);
    // Compared exactly, so the direction has to be a pure vertical unit vector. The box spans y
    // from -1 to 0, so a positive centre height means the capsule is above it.
    EXPECT_EQ(x_to_y, btVector3(0, p.x.y() > 0 ? -1 : 1, 0));  // towards the box
    EXPECT_NEAR(eng::detail::SegmentBoxDistance2(on_y, on_y, half, p.box), 0, 1e-10f);
  }
}

}  // namespace
