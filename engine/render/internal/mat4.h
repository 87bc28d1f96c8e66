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
  // The same written into `out` (column-major, 16 floats).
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

}  // namespace eng::detail
