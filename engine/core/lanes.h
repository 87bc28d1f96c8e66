#pragma once
// Four floats in lanes (GCC and Clang vector extensions), and math.h's pose
// arithmetic on them: Quat * Vec3, Quat * Quat, Cross and a rotation's
// normalizing, four elements at a time. Every lane does one element's scalar operations on the same operands
// in the same order (a subtraction is the addition of a negated product,
// exactly; nothing is fused, the build turns contraction off), so the floats
// are those of the scalar forms in math.h to the bit.
// Callers: Object's pose pass (object.cpp), the draw list's leaf poses and
// mat4.h's TRSLanes, the physics sync's centre offsets and boxes (through
// engine/physics/internal/bt_lanes.h), the animators' rotation tracks, the
// world rotation setter and Slerp; the particles' motion uses the lane type.
// Vectors are x, y, z in lanes 0..2; a rotation's w is lane 3.

#include <cstdint>

#include "engine/core/math.h"

namespace eng {

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

inline Lanes Splat(float f) { return Lanes{f, f, f, f}; }
inline Lanes LanesOf(Vec3 v) { return Lanes{v.x, v.y, v.z, 0.0f}; }
inline Lanes LanesOf(Quat q) { return Lanes{q.x, q.y, q.z, q.w}; }

// `v` with the sign flipped in the lanes whose mask lane is 1.
inline Lanes NegateLanes(Lanes v, LaneMask mask) {
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) ^ (mask << 31));
}

// v's x, y, z turned one lane down (y, z, x), lane 3 kept.
inline Lanes YZX(Lanes v) { return __builtin_shufflevector(v, v, 1, 2, 0, 3); }

// Cross(a, b) in lanes 0..2 (lane 3: a.w * b.w - a.w * b.w). Worked one lane
// up and turned down after, so that it takes three shuffles, not four: lane y
// of a * yzx(b) - yzx(a) * b is a.y b.z - a.z b.y, the x element's operands in
// their order (and so on round), its bits.
inline Lanes CrossLanes(Lanes a, Lanes b) { return YZX(a * YZX(b) - YZX(a) * b); }

// q * v for a rotation q and a vector v: v + t w + u x t, t = 2 (u x v).
inline Lanes RotateLanes(Lanes q, Lanes v) {
  const Lanes t = CrossLanes(q, v) * Splat(2.0f);
  return v + t * Splat(q[3]) + CrossLanes(q, t);
}

// a * b for rotations: lane by lane ((a.w b + a.x b1) + a.y b2) + a.z b3, with
// b1..b3 b's elements in the order and with the signs of math.h's terms.
inline Lanes ComposeLanes(Lanes a, Lanes b) {
  const Lanes s0 = Splat(a[3]) * b;
  const Lanes s1 = Splat(a[0]) * NegateLanes(__builtin_shufflevector(b, b, 3, 2, 1, 0), LaneMask{0, 1, 0, 1});
  const Lanes s2 = Splat(a[1]) * NegateLanes(__builtin_shufflevector(b, b, 2, 3, 0, 1), LaneMask{0, 0, 1, 1});
  const Lanes s3 = Splat(a[2]) * NegateLanes(__builtin_shufflevector(b, b, 1, 0, 3, 2), LaneMask{1, 0, 0, 1});
  return ((s0 + s1) + s2) + s3;
}

// q.Normalized() for a rotation in lanes: the squares summed x, y, z, w in
// that order, each lane divided by the length (the identity when it is 0).
inline Lanes NormalizedRotationLanes(Lanes q) {
  const Lanes sq = q * q;
  const float l = std::sqrt(((sq[0] + sq[1]) + sq[2]) + sq[3]);
  return l > 1e-12f ? q / Splat(l) : Lanes{0.0f, 0.0f, 0.0f, 1.0f};
}

// A pose's three parts in lanes (lane 3 of the position and scale unused).
struct PoseLanes {
  Lanes position, rotation, scale;
};

// A child's world pose from its parent's world pose and its own local one.
inline PoseLanes ComposePoseLanes(const PoseLanes& parent, const PoseLanes& local) {
  return {parent.position + RotateLanes(parent.rotation, parent.scale * local.position),
          ComposeLanes(parent.rotation, local.rotation), parent.scale * local.scale};
}

}  // namespace eng
