#include "engine/core/math.h"

#include "engine/core/lanes.h"

namespace eng {

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  if (f.LengthSquared() == 0) return Identity();
  Vec3 r = Cross(up, f);
  if (r.LengthSquared() < 1e-12f) {
    // `up` is parallel to `forward`: pick any perpendicular right axis.
    r = Cross(std::fabs(f.y) < 0.99f ? Vec3::Up() : Vec3::Right(), f);
  }
  r = r.Normalized();
  Vec3 u = Cross(f, r);
  // Rotation matrix with columns r, u, f to quaternion.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

float AngleBetween_deg(Quat a, Quat b) {
  float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
  return 2.0f * std::acos(std::min(d, 1.0f)) / kDegToRad;
}

namespace {
Quat QuatOf(Lanes q) { return {q[0], q[1], q[2], q[3]}; }
}  // namespace

// Lane by lane: each element's scalar operations in their order (lanes.h).
Quat Slerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  float d = Dot(a, b);
  const Lanes la = LanesOf(a);
  Lanes lb = LanesOf(b);
  if (d < 0) {
    lb = -lb;
    d = -d;
  }
  if (d > 0.9995f) {  // nearly the same rotation: linear is exact enough and stable
    return QuatOf(NormalizedRotationLanes(la + (lb - la) * Splat(t)));
  }
  float theta = std::acos(d), s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return QuatOf(NormalizedRotationLanes(la * Splat(wa) + lb * Splat(wb)));
}

}  // namespace eng
