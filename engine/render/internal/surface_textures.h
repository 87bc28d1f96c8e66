#pragma once
// The surface textures the build generates (tools/gen_textures.py writes
// their pixels into a source of the build tree): layer k paints
// MeshSurface(2 + k), i.e. Grass, Stone, Wood.
#include <cstdint>

namespace eng::detail {

struct SurfaceTextures {
  int width_px = 0;
  int height_px = 0;
  int layers = 0;
  const std::uint8_t* rgba = nullptr;  // layer after layer, rows top to bottom, 8-bit RGBA
};

SurfaceTextures BuiltInSurfaceTextures();

}  // namespace eng::detail
