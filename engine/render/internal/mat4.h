#pragma once
// 4x4 matrices for the renderer: column-major floats, as GL takes them
// (element (row r, column c) at m[c * 4 + r]). Camera space follows the
// world's axes: +x right, +y up, +z forward (the viewing direction); clip
// space is GL's (depth -1 at the near plane, +1 at the far plane).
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


namespace mat4_detail {
// rotation * Right(), * Up() and * Forward() (math.h's q * v), with the terms
// that multiply or add an exact 0 or 1 left out: the same operations on the
// same operands in the same order, so the same floats (a zero may differ in
// sign), for a third of the work.
inline void RotatedAxes(Quat q, Vec3& x, Vec3& y, Vec3& z) {
  const float ux = q.x, uy = q.y, uz = q.z, w = q.w;
  {  // v = (1, 0, 0): t = 2 (u x v) = (0, 2 uz, -2 uy)
    const float ty = uz * 2.0f, tz = -uy * 2.0f;
    x = {1.0f + (uy * tz - uz * ty), ty * w - ux * tz, tz * w + ux * ty};
  }
  {  // v = (0, 1, 0): t = (-2 uz, 0, 2 ux)
    const float tx = -uz * 2.0f, tz = ux * 2.0f;
    y = {tx * w + uy * tz, 1.0f + (uz * tx - ux * tz), tz * w - uy * tx};
  }
  {  // v = (0, 0, 1): t = (2 uy, -2 ux, 0)
    const float tx = uy * 2.0f, ty = -ux * 2.0f;
    z = {tx * w - uz * ty, ty * w + uz * tx, 1.0f + (ux * ty - uy * tx)};
  }
}
}  // namespace mat4_detail

inline void Mat4::TRS(Vec3 position, Quat rotation, Vec3 scale, float* m) {
  // Columns of the rotation matrix are the rotated axes.
  Vec3 x, y, z;
  mat4_detail::RotatedAxes(rotation, x, y, z);
  m[0] = x.x * scale.x, m[1] = x.y * scale.x, m[2] = x.z * scale.x, m[3] = 0;
  m[4] = y.x * scale.y, m[5] = y.y * scale.y, m[6] = y.z * scale.y, m[7] = 0;
  m[8] = z.x * scale.z, m[9] = z.y * scale.z, m[10] = z.z * scale.z, m[11] = 0;
  m[12] = position.x, m[13] = position.y, m[14] = position.z, m[15] = 1;
}


}  // namespace eng::detail
