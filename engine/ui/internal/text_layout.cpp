#include "engine/ui/internal/text_layout.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/internal/glyph_atlas.h"

namespace eng::detail {

std::size_t DecodeUtf8(std::string_view text, std::vector<char32_t>& out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    char32_t cp;
    std::size_t len;
    if (b0 < 0x80) {
      cp = b0, len = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      cp = b0 & 0x1F, len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      cp = b0 & 0x0F, len = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      cp = b0 & 0x07, len = 4;
    } else {
      return i;
    }
    if (i + len > n) return i;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return i;
    }
    out.push_back(cp);
    i += len;
  }
  return n;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {
// Where a line may break before this character: after a space, and on either
// side of CJK characters (which have no spaces between words).
bool IsCjk(char32_t c) { return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF); }
bool IsClosingPunct(char32_t c) {
  // Not at the start of a line: 。，、！？；：）」』 and their full-width kin.
  switch (c) {
    case 0x3002: case 0xFF0C: case 0x3001: case 0xFF01: case 0xFF1F: case 0xFF1B: case 0xFF1A: case 0xFF09:
    case 0x300D: case 0x300F: case '.': case ',': case '!': case '?': case ';': case ':': case ')':
      return true;
    default:
      return false;
  }
}

struct Line {
  std::size_t first = 0, end = 0;  // code point indices
  float width = 0;
};
}  // namespace

void TextLayout::Make(const Label& label, float w, float h, float s, GlyphAtlas& atlas, const std::string& who) {
  text = label.text;
  font_size = label.font_size;
  alignment = label.alignment;
  wrap = label.wrap;
  line_spacing = label.line_spacing;
  width = w;
  height = h;
  scale = s;
  const float px = s > 0 ? s : 1.0f;  // pixels per canvas unit
  glyphs.clear();
  size = {};
  lines = 0;

  std::vector<char32_t> cps;
  cps.reserve(text.size());
  const std::size_t good = DecodeUtf8(text, cps);
  if (good < text.size() && warned_text != text) {
    warned_text = text;
    Log::Warning("ui: label \"{}\": the text is not valid UTF-8 at byte {}; drawn up to there", who, good);
  }

  const int size_px = std::max(1, static_cast<int>(std::lround(font_size * px)));
  // Copies: a clear of a full atlas on the way would leave pointers dangling.
  // Glyphs taken before such a clear point at wiped pixels; the generation
  // then differs and the next frame lays the label out again.
  const std::uint64_t generation_before = atlas.Generation();
  std::vector<GlyphInfo> info(cps.size());
  std::vector<bool> drawn(cps.size(), false);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] == '\n' || cps[i] == '\r') continue;
    info[i] = atlas.Glyph(cps[i], size_px);
    info[i].advance /= px, info[i].width /= px, info[i].height /= px;  // to canvas units
    drawn[i] = true;
  }
  atlas_generation = atlas.Generation() == generation_before ? generation_before : 0;
  const float line_h = atlas.LineHeight(size_px) / px * (line_spacing > 0 ? line_spacing : 1.0f);
  auto snap = [px](float v) { return std::round(v * px) / px; };  // whole pixels: sharp glyphs

  // Break into lines.
  std::vector<Line> out;
  Line cur;
  std::size_t last_break = 0;  // index a line may start at (0: none in this line)
  float width_at_break = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '\n') {
      cur.end = i;
      out.push_back(cur);
      cur = Line{i + 1, i + 1, 0};
      last_break = 0;
      continue;
    }
    if (!drawn[i]) continue;  // '\r'
    const float adv = info[i].advance;
    if (i > cur.first && (cps[i - 1] == ' ' || ((IsCjk(c) || IsCjk(cps[i - 1])) && !IsClosingPunct(c)))) {
      last_break = i;
      width_at_break = cur.width;
    }
    if (wrap && w > 0 && cur.width + adv > w && i > cur.first && c != ' ') {
      std::size_t at = last_break > cur.first ? last_break : i;
      float kept = last_break > cur.first ? width_at_break : cur.width;
      Line done{cur.first, at, kept};
      // Trailing spaces do not count.
      for (std::size_t k = at; k > done.first && cps[k - 1] == ' '; --k) done.width -= info[k - 1].advance;
      out.push_back(done);
      cur.first = at;
      cur.width -= kept;
      last_break = 0;
    }
    cur.width += adv;
  }
  cur.end = cps.size();
  out.push_back(cur);

  lines = static_cast<int>(out.size());
  float max_w = 0;
  for (const Line& l : out) max_w = std::max(max_w, l.width);
  size = {max_w, line_h * static_cast<float>(lines)};

  const int column = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
  const float block_h = size.y;
  float top = row == 0 ? h : row == 1 ? (h + block_h) * 0.5f : block_h;
  top = snap(top);
  line_height = line_h;
  cells.assign(cps.size() + 1, Cell{});
  for (std::size_t li = 0; li < out.size(); ++li) {
    const Line& l = out[li];
    float x = column == 0 ? 0 : column == 1 ? (w - l.width) * 0.5f : w - l.width;
    x = snap(x);
    const float line_top = snap(top - line_h * static_cast<float>(li));
    for (std::size_t i = l.first; i < l.end; ++i) {
      cells[i] = {x, line_top, drawn[i] ? info[i].advance : 0};
      if (!drawn[i]) continue;
      const GlyphInfo& g = info[i];
      if (g.width > 0 && g.height > 0) {
        glyphs.push_back({x, line_top - g.height, x + g.width, line_top, g.u0, g.v0, g.u1, g.v1});
      }
      x += g.advance;
    }
    // The line's end: the "\n" that ends it, or the end of the text (a wrapped
    // line's end is the next line's start, which the next pass sets).
    cells[l.end] = {x, line_top, 0};
  }
}

}  // namespace eng::detail
