/*
 * Builds the renderer's transforms and applies them to points. Products read right to left:
 * projection * view takes a world point to camera space first, then to clip space.
 */
#include "engine/render/internal/mat4.h"

#include <cmath>

namespace eng::detail {

Mat4 Mat4::TRS(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 r;
  TRS(position, rotation, scale, r.m);
  return r;
}

Mat4 Mat4::View(Vec3 position, Quat rotation) {
  // Inverse of the eye's rigid transform: rows are the eye's axes.
  Vec3 x = rotation * Vec3::Right(), y = rotation * Vec3::Up(), z = rotation * Vec3::Forward();
  Mat4 r;
  // The last column is the eye's position in its own axes, negated: an unrotated eye at z = -10
  // gives m[14] = 10, so the origin lies 10 ahead.
  r.m[0] = x.x, r.m[4] = x.y, r.m[8] = x.z, r.m[12] = -Dot(x, position);
  r.m[1] = y.x, r.m[5] = y.y, r.m[9] = y.z, r.m[13] = -Dot(y, position);
  r.m[2] = z.x, r.m[6] = z.y, r.m[10] = z.z, r.m[14] = -Dot(z, position);
  r.m[3] = 0, r.m[7] = 0, r.m[11] = 0, r.m[15] = 1;
  return r;
}

Mat4 Mat4::Perspective(float fov_deg, float aspect, float near_m, float far_m) {
  float f = 1.0f / std::tan(fov_deg * kDegToRad * 0.5f);
  Mat4 r;
  // Clears the default identity; its m[15] = 1 would otherwise be added to w.
  for (float& v : r.m) v = 0;
  r.m[0] = f / aspect;
  r.m[5] = f;
  // With near 1 and far 3 these are 2 and -3: depth 1 gives -1 / 1 = -1, depth 3 gives 3 / 3 = 1.
  // near_m and far_m must differ.
  r.m[10] = (far_m + near_m) / (far_m - near_m);
  r.m[14] = -2.0f * far_m * near_m / (far_m - near_m);
  r.m[11] = 1;  // w = depth along the viewing direction
  return r;
}

Mat4 Mat4::Orthographic(float half_width, float half_height, float near_m, float far_m) {
  Mat4 r;
  r.m[0] = 1.0f / half_width;
  r.m[5] = 1.0f / half_height;
  r.m[10] = 2.0f / (far_m - near_m);
  r.m[14] = -(far_m + near_m) / (far_m - near_m);
  return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = s;
    }
  }
  return r;
}

Vec3 Mat4::TransformPoint(Vec3 p) const {
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  if (w != 0 && w != 1) return {x / w, y / w, z / w};
  return {x, y, z};
}

}  // namespace eng::detail
