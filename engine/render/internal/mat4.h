#pragma once
// 4x4 matrices for the renderer: column-major floats, as GL takes them
// (element (row r, column c) at m[c * 4 + r]). Camera space follows the
// world's axes: +x right, +y up, +z forward (the viewing direction); clip
// space is GL's (depth -1 at the near plane, +1 at the far plane).
#include "engine/core/lanes.h"
#include "engine/core/math.h"

namespace eng::detail {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Mat4 Identity() { return {}; }
  // Translation × rotation × scale: what a transform with these world values does to a local point.
  static Mat4 TRS(Vec3 position, Quat rotation, Vec3 scale);
  // The same written into `out` (column-major, 16 floats); inline: the draw list writes one per renderer.
  static void TRS(Vec3 position, Quat rotation, Vec3 scale, float* out);
  // The view of an eye at `position` with `rotation`: world to camera space.
  static Mat4 View(Vec3 position, Quat rotation);
  // Perspective projection; fov_deg is the vertical field of view, aspect width / height.
  static Mat4 Perspective(float fov_deg, float aspect, float near_m, float far_m);
  // Orthographic projection of the box [-half_width, half_width] × [-half_height, half_height] × [near, far].
  static Mat4 Orthographic(float half_width, float half_height, float near_m, float far_m);

  friend Mat4 operator*(const Mat4& a, const Mat4& b);
  Vec3 TransformPoint(Vec3 p) const;  // with the divide by w
  float operator()(int row, int column) const { return m[column * 4 + row]; }
};

// Translation x rotation x scale from lanes (x, y, z in lanes 0..2; the
// rotation's w in lane 3). Column c of the rotation is rotation * axis c
// (math.h's q * v) with the terms that multiply or add an exact 0 or 1 left
// out, grouped so each lane does one element's operations:
//   diagonal        1 + (u.yzx * n - u.zxy * cab)      (x.x, y.y, z.z)
//   below diagonal  cab * w - u * n                    (x.y, y.z, z.x)
//   above diagonal  n * w + u * cab                    (x.z, y.x, z.y)
// with u the rotation's vector part, (a, b, c) = 2 u, n = -(b, c, a), cab = (c, a, b).
inline void TRSLanes(Lanes position, Lanes rotation, Lanes scale, float* m) {
  const Lanes u = rotation, w = Splat(rotation[3]);
  const Lanes twice = u * Splat(2.0f);
  const Lanes n = -__builtin_shufflevector(twice, twice, 1, 2, 0, 3);
  const Lanes cab = __builtin_shufflevector(twice, twice, 2, 0, 1, 3);
  const Lanes diagonal = (Splat(1.0f) + (__builtin_shufflevector(u, u, 1, 2, 0, 3) * n -
                                         __builtin_shufflevector(u, u, 2, 0, 1, 3) * cab)) *
                         scale;
  const Lanes below = (cab * w - u * n) * scale;
  const Lanes above = (n * w + u * cab) * scale;
  m[0] = diagonal[0], m[1] = below[0], m[2] = above[0], m[3] = 0;
  m[4] = above[1], m[5] = diagonal[1], m[6] = below[1], m[7] = 0;
  m[8] = below[2], m[9] = above[2], m[10] = diagonal[2], m[11] = 0;
  m[12] = position[0], m[13] = position[1], m[14] = position[2], m[15] = 1;
}

inline void Mat4::TRS(Vec3 position, Quat rotation, Vec3 scale, float* m) {
  TRSLanes(LanesOf(position), LanesOf(rotation), LanesOf(scale), m);
}

}  // namespace eng::detail
