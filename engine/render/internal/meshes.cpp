#include "engine/render/internal/meshes.h"

#include <cmath>

namespace eng::detail {
namespace {

struct Builder {
  MeshData mesh;
  void Vertex(Vec3 p, Vec3 n, float cap) {
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, cap});
  }
  // Where the vertex lands with a nominal capsule extension, so the band
  // between a capsule's two equator rings is not degenerate here.
  Vec3 PositionOf(int i) const {
    const float* v = &mesh.vertices[static_cast<std::size_t>(i) * MeshData::kFloatsPerVertex];
    return {v[0], v[1] + v[6] * 0.5f, v[2]};
  }
  Vec3 NormalOf(int i) const {
    const float* v = &mesh.vertices[static_cast<std::size_t>(i) * MeshData::kFloatsPerVertex];
    return {v[3], v[4], v[5]};
  }
  // Adds a triangle, turned so that it winds counter-clockwise seen from the
  // side its vertices' normals point to. World axes are left-handed (+x right,
  // +y up, +z forward, seen from behind), so that is the side toward which
  // the plain cross product (b - a) x (c - a) points away.
  void Triangle(int a, int b, int c) {
    Vec3 pa = PositionOf(a), pb = PositionOf(b), pc = PositionOf(c);
    Vec3 n = NormalOf(a) + NormalOf(b) + NormalOf(c);
    Vec3 face = Cross(pb - pa, pc - pa);
    if (face.LengthSquared() < 1e-14f) return;  // degenerate (at a pole)
    if (Dot(face, n) > 0) std::swap(b, c);
    mesh.indices.insert(mesh.indices.end(),
                        {static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)});
  }
};

MeshData Box() {
  Builder b;
  const Vec3 axes[3] = {Vec3::Right(), Vec3::Up(), Vec3::Forward()};
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      Vec3 n = axes[axis] * side;
      Vec3 u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
      int first = b.mesh.VertexCount();
      for (int corner = 0; corner < 4; ++corner) {
        float su = (corner == 1 || corner == 2) ? 0.5f : -0.5f;
        float sv = (corner >= 2) ? 0.5f : -0.5f;
        b.Vertex(n * 0.5f + u * su + v * sv, n, 0);
      }
      b.Triangle(first, first + 1, first + 2);
      b.Triangle(first, first + 2, first + 3);
    }
  }
  return b.mesh;
}

// Latitude rings from the top pole (ring 0) to the bottom one (ring `rings`);
// a capsule repeats the equator ring, once for each half.
MeshData Sphere(bool capsule) {
  constexpr int kSegments = 24;
  constexpr int kRings = 16;  // even: the equator is a ring
  Builder b;
  std::vector<int> ring_start;
  for (int ring = 0; ring <= kRings; ++ring) {
    int copies = (capsule && ring == kRings / 2) ? 2 : 1;
    for (int copy = 0; copy < copies; ++copy) {
      float cap = 0;
      if (capsule) cap = (ring < kRings / 2 || (ring == kRings / 2 && copy == 0)) ? 1.0f : -1.0f;
      float theta = kPi * static_cast<float>(ring) / kRings;  // from the +y axis
      ring_start.push_back(b.mesh.VertexCount());
      for (int s = 0; s <= kSegments; ++s) {
        float phi = 2 * kPi * static_cast<float>(s) / kSegments;
        Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
        b.Vertex(n * 0.5f, n, cap);
      }
    }
  }
  for (std::size_t r = 0; r + 1 < ring_start.size(); ++r) {
    for (int s = 0; s < kSegments; ++s) {
      int a = ring_start[r] + s, c = ring_start[r + 1] + s;
      b.Triangle(a, c, c + 1);
      b.Triangle(a, c + 1, a + 1);
    }
  }
  return b.mesh;
}

}  // namespace

MeshData MakeMesh(MeshShape shape) {
  switch (shape) {
    case MeshShape::Box:
      return Box();
    case MeshShape::Sphere:
      return Sphere(false);
    case MeshShape::Capsule:
      return Sphere(true);
  }
  return Box();
}

}  // namespace eng::detail
