#pragma once
// What the UI draws in a frame, for the renderer: textured, coloured quads in
// canvas units, grouped into batches of one texture and one clip rectangle, in
// draw order. Texture 0 is the glyph atlas, whose texel (0, 0) is white, so
// plain rectangles and text share it; other numbers are sprites
// (UiSystem::SpriteTexture).
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/canvas.h"

namespace eng {

struct UiVertex {
  float x, y;          // canvas units, origin lower-left
  float u, v;          // texture coordinates, origin upper-left of the texture
  std::uint32_t rgba;  // colour, 8 bits each, r in the lowest byte (straight alpha)
};

struct UiBatch {
  int texture = 0;
  bool clipped = false;
  UiRect clip;  // canvas units, when clipped
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles, two a quad
  std::vector<UiBatch> batches;
  Vec2 canvas_size;  // canvas units the screen spans
  int quads = 0;
  int glyphs = 0;
  // Set whenever UiSystem makes the list again, to a number no list had
  // before: equal versions, equal contents (the renderer uploads again only
  // when it changes).
  std::uint64_t version = 0;
  // The version at which the indices and batches were last made: while it
  // stays, so do they (only corners, texture corners and colours were
  // written again in place), and the renderer keeps its index buffer.
  std::uint64_t indices_version = 0;

  void Clear() {
    vertices.clear();
    indices.clear();
    batches.clear();
    quads = glyphs = 0;
  }
};

// A texture's pixels as the UI keeps them, rows top to bottom: 8-bit RGBA
// (sprites), or one byte a pixel of coverage, drawn as white at that alpha
// (the glyph atlas: a quarter of the memory, here and in the GL driver).
// `version` changes whenever the pixels do (the renderer uploads again).
struct UiTexture {
  enum class Format : std::uint8_t { Rgba, Coverage };
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;
  std::uint64_t version = 0;
  Format format = Format::Rgba;
};

}  // namespace eng
