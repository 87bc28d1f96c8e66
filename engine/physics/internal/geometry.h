#pragma once
// Closest points of the engine's primitive shapes (sphere, capsule, box), used
// to decide trigger contacts and to rule out pairs and sweeps before Bullet's
// general narrow phase runs.
// Spheres and capsules are a core segment (a point for a sphere) rounded by a
// radius. Engine-internal.
#include <btBulletCollisionCommon.h>

namespace eng::detail {

struct Body;

// Closest points of the segments [p0, p1] and [q0, q1].
void ClosestOnSegments(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1,
                       btVector3& on_p, btVector3& on_q);
btScalar SegmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1);

// Closest points of the segment [a, b] and a box of `half` extents placed at
// `t`; on_box equals on_segment when they meet.
void ClosestSegmentBox(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t,
                       btVector3& on_segment, btVector3& on_box);
btScalar SegmentBoxDistance2(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t);
// Whether SegmentBoxDistance2(a, b, half, t) <= reach * reach: the same
// answer, mostly without the search, from the segment's bounds in the box's
// frame or a separating direction (apart by more than reach) or a few of its
// points (within reach), each only where rounding cannot matter.
bool SegmentBoxWithin(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t,
                      btScalar reach);

// Whether two boxes of half extents `half_a` at `ta` and `half_b` at `tb`
// meet, where the separating axes settle it by more than `margin` plus what
// rounding of coordinates that large could make of it: kApart when one of the
// fifteen axes (six face normals, nine edge crossings) holds them apart,
// kMeet when every one finds them overlapping, else (near contact, edges
// close to parallel, a value not finite) kUnsure: Bullet's box test decides.
enum class BoxContact { kApart, kMeet, kUnsure };
BoxContact BoxesMeet(const btVector3& half_a, const btTransform& ta, const btVector3& half_b, const btTransform& tb,
                     btScalar margin);

// Distance between the shapes of two bodies (negative: overlapping, then only
// roughly the depth), the unit direction from x's closest point to y's (up when
// they meet at a point) and y's closest point. False for two boxes.
bool ShapeDistance(const Body& x, const Body& y, btScalar& distance, btVector3& x_to_y, btVector3& on_y);

// An upright capsule: its core segment vertical, from centre.y - half_height
// to centre.y + half_height (a sphere: half_height 0).
struct UprightCapsule {
  btVector3 center;
  btScalar half_height;
  btScalar radius;
};

// ShapeDistance for two upright capsules: the cores' closest points are level
// where their height ranges overlap, else their nearest ends.
void UprightDistance(const UprightCapsule& x, const UprightCapsule& y, btScalar& distance, btVector3& x_to_y,
                     btVector3& on_y);

// ShapeDistance for an upright capsule and a level box of `half` extents at
// `t` (its local y the world's up) while the capsule's axis is over the box's
// footprint and its core wholly above or below the box: straight down (up) to
// the face. False anywhere else, nothing set.
bool UprightDistanceToLevelBox(const UprightCapsule& x, const btVector3& half, const btTransform& t,
                               btScalar& distance, btVector3& x_to_y, btVector3& on_y);

enum class SweepOutcome { kMiss, kHit, kUnsolved };

// Sweeps upright capsule `a` by `motion`, level or vertical, against `b`,
// which stays; the capsule pair of the mover's sweeps, in closed form.
// Sideways the gap between the cores' height ranges stays, so the sweep is a
// moving circle against a circle in the ground plane, its radius the radii's
// sum narrowed by that gap (the rounded ends meeting); up or down the axes
// stay apart and the gap in height closes. On kHit: `fraction` of the motion
// at first contact, in [0, 1]; `normal` the unit normal there from b towards
// a; `on_b` the contact point on b's surface. kUnsolved: they already meet at
// the start (no time of impact), or the motion is neither level nor vertical.
SweepOutcome SweepUprightCapsules(const UprightCapsule& a, const btVector3& motion, const UprightCapsule& b,
                                  btScalar& fraction, btVector3& normal, btVector3& on_b);

// Sweeps upright capsule `a` straight up or down by `motion` against a box of
// `half` extents placed at `t`, level (its local y the world's up) and rounded
// at its edges by `margin`, as Bullet's box is: a descent onto its top face (a
// climb into its bottom face) while a's axis is over the face's flat part.
// Results as above; kUnsolved anywhere else (over an edge, already within
// reach of the face, a tilted box or a motion that is not vertical).
SweepOutcome SweepUprightCapsuleOntoBox(const UprightCapsule& a, const btVector3& motion, const btVector3& half,
                                        btScalar margin, const btTransform& t, btScalar& fraction, btVector3& normal,
                                        btVector3& on_b);

}  // namespace eng::detail
