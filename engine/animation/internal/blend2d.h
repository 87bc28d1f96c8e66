#pragma once
// Weights of clips placed at points of a plane, for an input point (2D blend
// states). Engine-internal.
//
// The points are triangulated once (Delaunay; for points on one line, the
// segments between neighbours). Inside a triangle the weights are the input's
// barycentric coordinates; elsewhere they are those of the nearest point on a
// triangle edge (two points share the weight by distance). At a point its own
// clip has weight 1. Weights are >= 0 and sum to 1.
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng::detail {

class Blend2D {
 public:
  static constexpr std::size_t kMaxPoints = 32;

  // False with `error` when there are no points, too many, or two at one place.
  bool Build(std::vector<Vec2> points, std::string& error);
  std::size_t Size() const { return points_.size(); }
  // Writes Size() weights to `out`.
  void Weights(Vec2 input, float* out) const;

 private:
  struct Triangle {
    int a, b, c;
    // Barycentric coordinates of q: l_a = (ka_x * (q.x - c.x) + ka_y * (q.y - c.y)), likewise l_b.
    float ka_x, ka_y, kb_x, kb_y;
  };
  struct Edge {
    int a, b;
    Vec2 from, ab;  // points a and b - a
    float len2;     // |ab|²
  };
  std::vector<Vec2> points_;
  std::vector<Triangle> triangles_;
  std::vector<Edge> edges_;  // every triangle edge once (or the neighbour segments)
};

}  // namespace eng::detail
