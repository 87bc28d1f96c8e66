#pragma once
// A label's laid-out text, kept with the inputs it was made from so it is
// redone only when one of them changes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/widgets.h"

namespace eng::detail {

class GlyphAtlas;

// Decodes UTF-8 up to the first malformed sequence (overlong forms,
// surrogates and values past U+10FFFF count as malformed). Returns the byte
// offset where decoding stopped (text.size() when all of it is valid).
std::size_t DecodeUtf8(std::string_view text, std::vector<char32_t>& out);
// Encodes one code point.
void AppendUtf8(std::string& out, char32_t cp);

struct LaidGlyph {
  float x0, y0, x1, y1;  // canvas units from the rectangle's lower-left corner
  float u0, v0, u1, v1;
};

struct TextLayout {
  // Inputs.
  std::string text;
  float font_size = 0;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  float line_spacing = 1;
  float width = -1, height = -1;
  float scale = 0;  // screen pixels per canvas unit: glyphs are drawn at font_size x scale pixels
  std::uint64_t atlas_generation = 0;
  // Outputs.
  std::uint64_t serial = 0;  // differs from every other layout made in the process (draw-list caching)
  std::vector<LaidGlyph> glyphs;
  // Per code point of the valid text, and one past the end: where its cell
  // starts (x, the line's top, canvas units from the rectangle's lower-left
  // corner) and its advance. For carets and selections.
  struct Cell {
    float x = 0, top = 0, advance = 0;
  };
  std::vector<Cell> cells;
  float line_height = 0;
  Vec2 size;
  int lines = 0;
  std::string warned_text;  // the malformed text already warned about

  bool Matches(const Label& l, float w, float h, float s, std::uint64_t generation) const {
    return generation == atlas_generation && w == width && h == height && s == scale && l.font_size == font_size &&
           l.alignment == alignment && l.wrap == wrap && l.line_spacing == line_spacing && l.text == text;
  }
  // Lays `label` out in a rectangle of w x h canvas units, for a screen of `s` pixels per unit.
  void Make(const Label& label, float w, float h, float s, GlyphAtlas& atlas, const std::string& who);
};

}  // namespace eng::detail
