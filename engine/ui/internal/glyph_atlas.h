#pragma once
// The UI's one font face (SDL2_ttf) and the atlas its glyphs are drawn into on
// first use, keyed by code point and pixel size (text over 64 px shares the
// rasters of a few sizes up to 128 px, scaled). The atlas holds coverage only,
// one byte a pixel (UiTexture::Format::Coverage: drawn as white at that alpha),
// with a full block at (0, 0) for plain rectangles. When it
// is full it is cleared and its generation goes up: layouts made before then
// are laid out again.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/draw_list.h"

struct _TTF_Font;

namespace eng::detail {

struct GlyphInfo {
  float advance = 0;              // pixels
  float width = 0, height = 0;    // the quad drawn, pixels, its top at the line's top
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool in_font = false;           // false: drawn as the missing-glyph box
};

class GlyphAtlas {
 public:
  GlyphAtlas(std::string font_file, int face_index);
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  bool HasFont();
  // Line skip and height of a line at `size_px`.
  float LineHeight(int size_px);
  // The glyph at `size_px` (clamped to 4..256), drawn into the atlas on first use.
  const GlyphInfo& Glyph(char32_t code_point, int size_px);
  std::uint64_t Generation() const { return generation_; }
  // Texture coordinates of the white block.
  float WhiteU() const { return 1.0f / static_cast<float>(size_px_); }
  float WhiteV() const { return 1.0f / static_cast<float>(size_px_); }
  const UiTexture& Texture() const { return texture_; }

 private:
  bool Open();
  bool SetSize(int size_px);
  // Space for a w x h picture; false when the atlas is full.
  bool Place(int w, int h, int& x, int& y);
  void Clear();
  GlyphInfo Make(char32_t cp, int size_px, bool& full);  // full: no room left
  // The glyph drawn at exactly `size_px`, made (growing or clearing the atlas) when missing.
  GlyphInfo Raster(char32_t cp, int size_px);
  void DrawBox(int x, int y, int w, int h);

  std::string font_file_;
  int face_index_ = 0;
  _TTF_Font* font_ = nullptr;
  bool tried_ = false;
  int current_size_px_ = 0;
  int size_px_ = 1024;
  std::vector<std::uint8_t> pixels_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  std::uint64_t generation_ = 1;
  std::unordered_map<std::uint64_t, GlyphInfo> glyphs_;
  std::set<char32_t> reported_missing_;
  UiTexture texture_;
};

}  // namespace eng::detail
