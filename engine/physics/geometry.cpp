// Closest points of segments, boxes and the bodies' primitive shapes.
#include "engine/physics/internal/geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/internal/world.h"

namespace eng::detail {

void ClosestOnSegments(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1,
                       btVector3& on_p, btVector3& on_q) {
  // Minimise |p(s) - q(t)| over s, t in [0, 1].
  const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  constexpr btScalar kTiny = 1e-12f;
  btScalar s = 0, t = 0;
  if (a > kTiny || e > kTiny) {
    if (a <= kTiny) {
      t = std::clamp(f / e, btScalar(0), btScalar(1));
    } else {
      const btScalar c = d1.dot(r);
      if (e <= kTiny) {
        s = std::clamp(-c / a, btScalar(0), btScalar(1));
      } else {
        const btScalar b = d1.dot(d2), denom = a * e - b * b;
        s = denom > kTiny ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
        t = (b * s + f) / e;
        if (t < 0) {
          t = 0;
          s = std::clamp(-c / a, btScalar(0), btScalar(1));
        } else if (t > 1) {
          t = 1;
          s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
        }
      }
    }
  }
  on_p = p0 + d1 * s;
  on_q = q0 + d2 * t;
}

btScalar SegmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1) {
  btVector3 on_p, on_q;
  ClosestOnSegments(p0, p1, q0, q1, on_p, on_q);
  return (on_p - on_q).length2();
}

namespace {
// The point of a box of `half` extents (at the origin, axis-aligned) nearest to `p`.
btVector3 ClampToBox(const btVector3& p, const btVector3& half) {
  return {std::clamp(p.x(), -half.x(), half.x()), std::clamp(p.y(), -half.y(), half.y()),
          std::clamp(p.z(), -half.z(), half.z())};
}
}  // namespace

void ClosestSegmentBox(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t,
                       btVector3& on_segment, btVector3& on_box) {
  // In the box's frame the squared distance along the segment, f(s), sums per
  // axis (|p(s)| - h)^2 outside the slab and 0 inside: convex and quadratic
  // between the (at most 6) parameters where p(s) crosses a face plane. The
  // minimum is at a piece's vertex or at a breakpoint.
  const btVector3 la = t.invXform(a);
  if (a.x() == b.x() && a.y() == b.y() && a.z() == b.z()) {
    // A point (a sphere's centre): what the search below ends with, directly.
    on_segment = t(la);
    on_box = t(ClampToBox(la, half));
    return;
  }
  const btVector3 d = t.invXform(b) - la;
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  cuts[n++] = 1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) continue;
    for (btScalar face : {-half[i], half[i]}) {
      const btScalar s = (face - la[i]) / d[i];
      if (s > 0 && s < 1) cuts[n++] = s;
    }
  }
  for (int i = 1; i < n; ++i)  // insertion sort of at most 8
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  auto dist2 = [&](btScalar s) {
    const btVector3 p = la + d * s;
    return (p - ClampToBox(p, half)).length2();
  };
  btScalar best = 0, best_f = dist2(0);
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar s0 = cuts[k], s1 = cuts[k + 1];
    if (s1 <= s0) continue;
    // On this piece each axis is below, inside or above its slab: f is a
    // quadratic whose vertex solves sum over outside axes of d (p - face) = 0.
    const btVector3 mid = la + d * (btScalar(0.5) * (s0 + s1));
    btScalar num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
      if (mid[i] > half[i]) {
        num += d[i] * (la[i] - half[i]);
        den += d[i] * d[i];
      } else if (mid[i] < -half[i]) {
        num += d[i] * (la[i] + half[i]);
        den += d[i] * d[i];
      }
    }
    const btScalar s = den > 0 ? std::clamp(-num / den, s0, s1) : s0;
    for (btScalar c : {s, s1}) {
      const btScalar f = dist2(c);
      if (f < best_f) best = c, best_f = f;
    }
  }
  const btVector3 p = la + d * best;
  on_segment = t(p);
  on_box = t(ClampToBox(p, half));
}

btScalar SegmentBoxDistance2(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t) {
  btVector3 on_segment, on_box;
  ClosestSegmentBox(a, b, half, t, on_segment, on_box);
  return (on_segment - on_box).length2();
}

bool SegmentBoxWithin(const btVector3& a, const btVector3& b, const btVector3& half, const btTransform& t,
                      btScalar reach) {
  // The same ends in the box's frame as ClosestSegmentBox takes. Its points
  // in that frame and back in the world's stray from the exact ones by
  // about 1e-7 of the coordinates' size: the tolerance is far above that.
  const btVector3& o = t.getOrigin();
  const btVector3 la = t.invXform(a);
  if (a.x() == b.x() && a.y() == b.y() && a.z() == b.z()) {
    // A point (a sphere's centre): its distance in the box's frame.
    const btScalar d2 = (la - ClampToBox(la, half)).length2();
    const btScalar size = std::max({std::fabs(o.x()), std::fabs(o.y()), std::fabs(o.z()), std::fabs(a.x()),
                                    std::fabs(a.y()), std::fabs(a.z())});
    const btScalar tolerance = 1e-5f * (1 + size);
    const btScalar far = reach + tolerance, near = reach - tolerance;
    if (std::isfinite(d2 + tolerance)) {
      if (d2 > far * far) return false;
      if (near > 0 && d2 < near * near) return true;
    }
    return SegmentBoxDistance2(a, b, half, t) <= reach * reach;
  }
  const btVector3 lb = t.invXform(b);
  const btScalar all = la.x() + la.y() + la.z() + lb.x() + lb.y() + lb.z() + half.x() + half.y() + half.z();
  if (!std::isfinite(all)) return SegmentBoxDistance2(a, b, half, t) <= reach * reach;
  const btScalar size = std::max({std::fabs(o.x()), std::fabs(o.y()), std::fabs(o.z()), std::fabs(a.x()),
                                  std::fabs(a.y()), std::fabs(a.z()), std::fabs(b.x()), std::fabs(b.y()),
                                  std::fabs(b.z())});
  const btScalar tolerance = 1e-5f * (1 + size);
  // Every point of the segment lies in its box: that box's gap to the box is
  // at most the distance.
  btScalar gap2 = 0;
  for (int i = 0; i < 3; ++i) {
    const btScalar gap = std::max(std::min(la[i], lb[i]) - half[i], -half[i] - std::max(la[i], lb[i]));
    if (gap > 0) gap2 += gap * gap;
  }
  const btScalar far = reach + tolerance;
  if (gap2 > far * far) return false;
  // The search ends at most as far as at either end, or at the segment's
  // point nearest the box's centre.
  const btScalar near = reach - tolerance;
  const btVector3 d = lb - la;
  const btScalar length2 = d.length2();
  if (near > 0) {
    const btScalar end2 = std::min((la - ClampToBox(la, half)).length2(), (lb - ClampToBox(lb, half)).length2());
    if (end2 < near * near) return true;
    if (length2 > 0) {
      const btVector3 p = la + d * std::clamp(-la.dot(d) / length2, btScalar(0), btScalar(1));
      if ((p - ClampToBox(p, half)).length2() < near * near) return true;
    }
  }
  // Apart across the segment and one of the box's axes: the segment lies in
  // one plane square to that direction, the box within its reach of the centre.
  const btVector3 across[3] = {{0, -d.z(), d.y()}, {d.z(), 0, -d.x()}, {-d.y(), d.x(), 0}};
  for (const btVector3& n : across) {
    const btScalar gap = std::fabs(n.dot(la)) -
                         (half.x() * std::fabs(n.x()) + half.y() * std::fabs(n.y()) + half.z() * std::fabs(n.z()));
    if (gap > 0 && gap * gap > far * far * n.length2()) return false;
  }
  return SegmentBoxDistance2(a, b, half, t) <= reach * reach;  // near the edge of reach
}

BoxContact BoxesMeet(const btVector3& half_a, const btTransform& ta, const btVector3& half_b, const btTransform& tb,
                     btScalar margin) {
  const btVector3& oa = ta.getOrigin();
  const btVector3& ob = tb.getOrigin();
  btScalar size = std::max(half_a.length(), half_b.length());
  for (int k = 0; k < 3; ++k) size = std::max(size, std::max(std::fabs(oa[k]), std::fabs(ob[k])));
  const btScalar settled = margin + 1e-5f * (1 + size);
  // In a's frame: b's axes (the columns of r) and the centres' offset t.
  const btMatrix3x3& ma = ta.getBasis();
  const btMatrix3x3 r = ma.transposeTimes(tb.getBasis());
  const btVector3 t = (ob - oa) * ma;
  btScalar abs_r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) abs_r[i][j] = std::fabs(r[i][j]);
  bool meet = true;
  // The centres `distance` apart along an axis of `length` that the boxes
  // reach `reach` along: over by more than the tolerance either way settles it.
  const auto apart = [&](btScalar distance, btScalar reach, btScalar length) {
    const btScalar gap = std::fabs(distance) - reach;
    if (gap > settled * length) return true;
    if (!(gap < -settled * length)) meet = false;  // near contact, or not finite
    return false;
  };
  for (int i = 0; i < 3; ++i) {  // a's face normals
    const btScalar reach = half_a[i] + abs_r[i][0] * half_b[0] + abs_r[i][1] * half_b[1] + abs_r[i][2] * half_b[2];
    if (apart(t[i], reach, 1)) return BoxContact::kApart;
  }
  for (int j = 0; j < 3; ++j) {  // b's face normals
    const btScalar reach = abs_r[0][j] * half_a[0] + abs_r[1][j] * half_a[1] + abs_r[2][j] * half_a[2] + half_b[j];
    if (apart(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j], reach, 1)) return BoxContact::kApart;
  }
  // The crossings of a's axis i with b's axis j. Parallel edges (a zero
  // crossing) add no axis the face normals leave out; edges nearly parallel
  // give a crossing too rough to trust.
  constexpr btScalar kRough = 1e-2f;
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const btScalar length2 = 1 - r[i][j] * r[i][j];
      if (!(length2 > kRough * kRough)) {
        if (ma.getColumn(i).cross(tb.getBasis().getColumn(j)).isZero()) continue;
        meet = false;
        continue;
      }
      const btScalar reach = half_a[i1] * abs_r[i2][j] + half_a[i2] * abs_r[i1][j] + half_b[j1] * abs_r[i][j2] +
                             half_b[j2] * abs_r[i][j1];
      if (apart(t[i2] * r[i1][j] - t[i1] * r[i2][j], reach, std::sqrt(length2))) return BoxContact::kApart;
    }
  }
  return meet ? BoxContact::kMeet : BoxContact::kUnsure;
}

bool ShapeDistance(const Body& x, const Body& y, btScalar& distance, btVector3& x_to_y, btVector3& on_y) {
  const bool x_box = x.dims.shape == ColliderShape::Box, y_box = y.dims.shape == ColliderShape::Box;
  if (x_box && y_box) return false;
  if (x_box) {
    // Measured from y's side, then turned round.
    btVector3 y_to_x, on_x;
    ShapeDistance(y, x, distance, y_to_x, on_x);
    x_to_y = -y_to_x;
    on_y = on_x - y_to_x * distance;
    return true;
  }
  btVector3 p, q;
  x.CoreSegment(p, q);
  btVector3 core_x, core_y;
  btScalar radius = x.dims.radius;
  if (y_box) {
    ClosestSegmentBox(p, q, ToBt(y.dims.half_extents), y.object.getWorldTransform(), core_x, core_y);
  } else {
    btVector3 p2, q2;
    y.CoreSegment(p2, q2);
    ClosestOnSegments(p, q, p2, q2, core_x, core_y);
    radius += y.dims.radius;
  }
  const btVector3 gap = core_y - core_x;
  const btScalar length = gap.length();
  distance = length - radius;
  x_to_y = length > 1e-9f ? gap / length : btVector3(0, 1, 0);
  on_y = y_box ? core_y : core_y - x_to_y * y.dims.radius;
  return true;
}

void UprightDistance(const UprightCapsule& x, const UprightCapsule& y, btScalar& distance, btVector3& x_to_y,
                     btVector3& on_y) {
  const btScalar x_lo = x.center.y() - x.half_height, x_hi = x.center.y() + x.half_height;
  const btScalar y_lo = y.center.y() - y.half_height, y_hi = y.center.y() + y.half_height;
  // y's closest core point: its top below x, its bottom above x, else level with x's lowest shared height.
  const btScalar level = y_hi < x_lo ? y_hi : (y_lo > x_hi ? y_lo : std::max(x_lo, y_lo));
  const btScalar x_level = std::clamp(level, x_lo, x_hi);
  const btVector3 gap(y.center.x() - x.center.x(), level - x_level, y.center.z() - x.center.z());
  const btScalar length = gap.length();
  distance = length - (x.radius + y.radius);
  x_to_y = length > 1e-9f ? gap / length : btVector3(0, 1, 0);
  on_y = btVector3(y.center.x(), level, y.center.z()) - x_to_y * y.radius;
}

namespace {
// Whether the box at `t` is level (its local y the world's up) and `p` is
// over its footprint drawn in by `inset`.
bool OverLevelFace(const btVector3& p, const btVector3& half, btScalar inset, const btTransform& t) {
  const btVector3 up = t.getBasis().getColumn(1);
  if (up.x() != 0 || up.y() != 1 || up.z() != 0) return false;  // tilted or upside down
  const btVector3 local = t.invXform(p);
  return std::fabs(local.x()) <= half.x() - inset && std::fabs(local.z()) <= half.z() - inset;
}
}  // namespace

bool UprightDistanceToLevelBox(const UprightCapsule& x, const btVector3& half, const btTransform& t,
                               btScalar& distance, btVector3& x_to_y, btVector3& on_y) {
  if (!OverLevelFace(x.center, half, 0, t)) return false;
  const btScalar top = t.getOrigin().y() + half.y(), bottom = t.getOrigin().y() - half.y();
  const btScalar x_lo = x.center.y() - x.half_height, x_hi = x.center.y() + x.half_height;
  if (x_lo > top) {
    distance = x_lo - top - x.radius;
    x_to_y = btVector3(0, -1, 0);
    on_y = btVector3(x.center.x(), top, x.center.z());
  } else if (x_hi < bottom) {
    distance = bottom - x_hi - x.radius;
    x_to_y = btVector3(0, 1, 0);
    on_y = btVector3(x.center.x(), bottom, x.center.z());
  } else {
    return false;  // beside it or through it
  }
  return true;
}

SweepOutcome SweepUprightCapsules(const UprightCapsule& a, const btVector3& motion, const UprightCapsule& b,
                                  btScalar& fraction, btVector3& normal, btVector3& on_b) {
  const btScalar a_lo = a.center.y() - a.half_height, a_hi = a.center.y() + a.half_height;
  const btScalar b_lo = b.center.y() - b.half_height, b_hi = b.center.y() + b.half_height;
  // Signed gap between the height ranges: above 0 a's core is above b's.
  const btScalar up = a_lo - b_hi, down = b_lo - a_hi;
  btScalar dy = up > 0 ? up : (down > 0 ? -down : btScalar(0));
  const btScalar reach = a.radius + b.radius;
  btScalar cx = a.center.x() - b.center.x(), cz = a.center.z() - b.center.z();
  const btScalar apart2 = cx * cx + cz * cz;  // squared distance of the axes
  if (apart2 + dy * dy <= reach * reach) return SweepOutcome::kUnsolved;  // already meeting
  const btScalar mx = motion.x(), my = motion.y(), mz = motion.z();
  btScalar t;
  if (my == 0) {
    // Sideways: the gap in height stays, so the cores meet where the axes come
    // within the radius of a circle in the ground plane: |c + m t|^2 = level2,
    // a t^2 + 2 h t + k = 0, the first root.
    const btScalar level2 = reach * reach - dy * dy;
    if (level2 <= 0) return SweepOutcome::kMiss;  // one passes over the other
    const btScalar qa = mx * mx + mz * mz, h = cx * mx + cz * mz, k = apart2 - level2;
    if (qa <= 0 || h >= 0) return SweepOutcome::kMiss;  // still, or not closing in
    const btScalar disc = h * h - qa * k;
    if (disc < 0) return SweepOutcome::kMiss;  // passes by
    t = k / (-h + std::sqrt(disc));  // the smaller root, without cancellation
    if (!(t <= 1)) return SweepOutcome::kMiss;  // beyond the motion (or NaN)
    cx += mx * t;
    cz += mz * t;
  } else if (mx == 0 && mz == 0) {
    // Up or down: the axes stay apart, so the cores meet when the gap in
    // height comes down to what the radii leave at that distance.
    const btScalar level2 = reach * reach - apart2;
    if (level2 <= 0 || dy * my >= 0) return SweepOutcome::kMiss;  // beside it, or moving away
    const btScalar level = std::sqrt(level2);
    t = (std::fabs(dy) - level) / std::fabs(my);
    if (!(t <= 1)) return SweepOutcome::kMiss;  // beyond the motion (or NaN)
    dy = dy > 0 ? level : -level;
  } else {
    return SweepOutcome::kUnsolved;  // slanted
  }
  fraction = std::max(t, btScalar(0));
  const btVector3 n(cx, dy, cz);
  const btScalar length = n.length();
  normal = length > 1e-9f ? n / length : btVector3(0, 1, 0);
  // b's closest core point: level with a's where the ranges overlap.
  const btScalar lo = std::max(a_lo + my * fraction, b_lo), hi = std::min(a_hi + my * fraction, b_hi);
  const btScalar y = dy > 0 ? b_hi : (dy < 0 ? b_lo : btScalar(0.5) * (lo + hi));
  on_b = btVector3(b.center.x(), y, b.center.z()) + normal * b.radius;
  return SweepOutcome::kHit;
}

SweepOutcome SweepUprightCapsuleOntoBox(const UprightCapsule& a, const btVector3& motion, const btVector3& half,
                                        btScalar margin, const btTransform& t, btScalar& fraction, btVector3& normal,
                                        btVector3& on_b) {
  const btScalar my = motion.y();
  if (motion.x() != 0 || motion.z() != 0 || my == 0) return SweepOutcome::kUnsolved;
  if (!OverLevelFace(a.center, half, margin, t)) return SweepOutcome::kUnsolved;
  // Over the flat part: what the capsule's end meets first is the face.
  const btScalar face = my < 0 ? t.getOrigin().y() + half.y() : t.getOrigin().y() - half.y();
  const btScalar end = my < 0 ? a.center.y() - a.half_height - a.radius : a.center.y() + a.half_height + a.radius;
  const btScalar gap = my < 0 ? end - face : face - end;
  if (gap <= 0) {
    // At or past the face: inside the box, or beyond it and moving away.
    const bool beyond = my < 0 ? a.center.y() + a.half_height + a.radius <= t.getOrigin().y() - half.y()
                               : a.center.y() - a.half_height - a.radius >= t.getOrigin().y() + half.y();
    return beyond ? SweepOutcome::kMiss : SweepOutcome::kUnsolved;
  }
  const btScalar t_hit = gap / std::fabs(my);
  if (!(t_hit <= 1)) return SweepOutcome::kMiss;
  fraction = t_hit;
  normal = btVector3(0, my < 0 ? 1 : -1, 0);
  on_b = btVector3(a.center.x(), face, a.center.z());
  return SweepOutcome::kHit;
}

}  // namespace eng::detail
