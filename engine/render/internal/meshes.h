#pragma once
// Unit meshes of the three shapes, in mesh units (the instance's model matrix
// scales them to the MeshRenderer's size):
//   box      the cube [-0.5, 0.5]^3, flat normals
//   sphere   radius 0.5 about the origin
//   capsule  a sphere of radius 0.5 cut at its equator into halves whose
//            vertices carry cap = +1 (top) or -1 (bottom); the vertex shader
//            moves them apart along y by the instance's half-extension, and the
//            band between the two equator rings becomes the cylinder
// Triangles wind counter-clockwise seen from outside (GL's front faces).
#include <cstdint>
#include <vector>

#include "engine/render/components.h"

namespace eng::detail {

struct MeshData {
  static constexpr int kFloatsPerVertex = 7;  // position xyz, normal xyz, cap
  std::vector<float> vertices;
  std::vector<std::uint16_t> indices;
  int VertexCount() const { return static_cast<int>(vertices.size() / kFloatsPerVertex); }
};

MeshData MakeMesh(MeshShape shape);

}  // namespace eng::detail
