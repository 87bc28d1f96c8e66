#include "engine/ui/internal/glyph_atlas.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"

namespace eng::detail {
namespace {
constexpr int kPad = 1;          // empty pixels around each glyph (no bleeding under linear filtering)
constexpr int kMaxAtlas_px = 2048;

std::uint64_t Key(char32_t cp, int size_px) { return (static_cast<std::uint64_t>(size_px) << 32) | cp; }

// Text up to kExactUpTo_px is drawn from a raster of its own pixel size
// (crisp); larger text from the raster of the next size up on a ladder 2^(1/4)
// (about 19 %) apart, its quad scaled down to the size asked for, and text over
// kLargestRaster_px from that raster scaled up. A banner whose size animates
// (from 190 px, transparent, to 110 px) then reuses a few rasters instead of
// adding glyphs at every pixel size, which filled the atlas and grew it to
// 2048 px: 4 MB of coverage here and as many again in the GL driver.
constexpr int kExactUpTo_px = 64;
constexpr int kLargestRaster_px = 128;
int RasterSize(int size_px) {
  if (size_px <= kExactUpTo_px) return size_px;
  const double rung = std::ceil(4.0 * std::log2(static_cast<double>(size_px)) - 1e-9);
  const int ladder_px = std::max(size_px, static_cast<int>(std::lround(std::exp2(rung / 4.0))));
  return std::min(ladder_px, kLargestRaster_px);
}

// TTF_Init once per process; SDL_ttf needs no video.
bool StartTtf() {
  static bool ok = [] {
    if (TTF_WasInit() || TTF_Init() == 0) return true;
    Log::Error("ui: cannot start SDL_ttf: {}", TTF_GetError());
    return false;
  }();
  return ok;
}
}  // namespace

GlyphAtlas::GlyphAtlas(std::string font_file, int face_index)
    : font_file_(std::move(font_file)), face_index_(face_index) {
  Clear();
}

GlyphAtlas::~GlyphAtlas() {
  if (font_) TTF_CloseFont(font_);
}

bool GlyphAtlas::Open() {
  if (tried_) return font_ != nullptr;
  tried_ = true;
  if (!StartTtf()) return false;
  font_ = TTF_OpenFontIndex(font_file_.c_str(), 28, face_index_);
  if (!font_) {
    Log::Error("ui: cannot open the font \"{}\" (face {}): {}; text is drawn as boxes", font_file_, face_index_,
               TTF_GetError());
    return false;
  }
  current_size_px_ = 28;
  return true;
}

bool GlyphAtlas::HasFont() { return Open(); }

bool GlyphAtlas::SetSize(int size_px) {
  if (!Open()) return false;
  if (current_size_px_ == size_px) return true;
  if (TTF_SetFontSize(font_, size_px) != 0) return false;
  current_size_px_ = size_px;
  return true;
}

float GlyphAtlas::LineHeight(int size_px) {
  size_px = std::clamp(size_px, 4, 256);
  if (SetSize(size_px)) return static_cast<float>(TTF_FontLineSkip(font_));
  return std::round(size_px * 1.2f);
}

void GlyphAtlas::Clear() {
  pixels_.assign(static_cast<std::size_t>(size_px_) * size_px_, 0);
  // The white block for plain rectangles: 4 x 4 at (0, 0), sampled at its middle.
  for (int y = 0; y < 4; ++y) std::memset(&pixels_[static_cast<std::size_t>(y) * size_px_], 255, 4);
  shelf_x_ = 4 + kPad;
  shelf_y_ = 0;
  shelf_h_ = 4;
  glyphs_.clear();
  ++generation_;
  texture_ = {size_px_, size_px_, pixels_.data(), texture_.version + 1, UiTexture::Format::Coverage};
}

bool GlyphAtlas::Place(int w, int h, int& x, int& y) {
  if (w + kPad > size_px_ || h + kPad > size_px_) return false;
  if (shelf_x_ + w + kPad > size_px_) {
    shelf_y_ += shelf_h_ + kPad;
    shelf_x_ = 0;
    shelf_h_ = 0;
  }
  if (shelf_y_ + h + kPad > size_px_) return false;
  x = shelf_x_;
  y = shelf_y_;
  shelf_x_ += w + kPad;
  shelf_h_ = std::max(shelf_h_, h);
  return true;
}

void GlyphAtlas::DrawBox(int x, int y, int w, int h) {
  auto set = [&](int px, int py) { pixels_[static_cast<std::size_t>(py) * size_px_ + px] = 255; };
  int t = std::max(1, w / 12);
  for (int py = 0; py < h; ++py)
    for (int px = 0; px < w; ++px)
      if (px < t || py < t || px >= w - t || py >= h - t) set(x + px, y + py);
}

GlyphInfo GlyphAtlas::Make(char32_t cp, int size_px, bool& full) {
  GlyphInfo g;
  full = false;
  const float inv = 1.0f / static_cast<float>(size_px_);
  const bool font = SetSize(size_px);
  if (font && TTF_GlyphIsProvided32(font_, cp)) {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    TTF_GlyphMetrics32(font_, cp, &minx, &maxx, &miny, &maxy, &advance);
    g.in_font = true;
    g.advance = static_cast<float>(advance);
    if (maxx <= minx || maxy <= miny) return g;  // a space: nothing to draw
    // White at the glyph's coverage: only the alpha is kept.
    SDL_Surface* s = TTF_RenderGlyph32_Blended(font_, cp, SDL_Color{255, 255, 255, 255});
    if (!s) return g;
    SDL_Surface* argb = s;  // SDL_ttf's blended glyphs are ARGB8888; anything else is converted
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
      argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(s);
      if (!argb) return g;
    }
    int x = 0, y = 0;
    if (!Place(argb->w, argb->h, x, y)) {
      SDL_FreeSurface(argb);
      full = true;
      return g;
    }
    for (int row = 0; row < argb->h; ++row) {
      const auto* src = reinterpret_cast<const std::uint8_t*>(static_cast<const char*>(argb->pixels) +
                                                              static_cast<std::size_t>(row) * argb->pitch);
      std::uint8_t* dst = &pixels_[static_cast<std::size_t>(y + row) * size_px_ + x];
      for (int col = 0; col < argb->w; ++col) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, src + col * 4, 4);
        dst[col] = static_cast<std::uint8_t>(pixel >> 24);
      }
    }
    g.width = static_cast<float>(argb->w);
    g.height = static_cast<float>(argb->h);
    g.u0 = x * inv, g.v0 = y * inv, g.u1 = (x + argb->w) * inv, g.v1 = (y + argb->h) * inv;
    SDL_FreeSurface(argb);
    return g;
  }
  if (!font && (cp == ' ' || cp == '\t' || cp == 0x3000)) {
    g.advance = cp == 0x3000 ? static_cast<float>(size_px) : std::round(size_px * 0.3f);
    return g;  // blank without a font too
  }
  if (font && reported_missing_.insert(cp).second) {
    Log::Warning("ui: the font has no glyph for U+{:04X}; it is drawn as a box", static_cast<std::uint32_t>(cp));
  }
  // The missing-glyph box: ours, so it looks the same with or without a font.
  const float line = LineHeight(size_px);
  int w = std::max(2, static_cast<int>(size_px * 0.6f)), h = std::max(2, static_cast<int>(size_px * 0.8f));
  g.advance = static_cast<float>(w) + std::max(1.0f, size_px * 0.1f);
  int x = 0, y = 0;
  int cell_h = static_cast<int>(line);
  if (!Place(w, cell_h, x, y)) {
    full = true;
    return g;
  }
  int top = std::max(0, (cell_h - h) / 2);
  DrawBox(x, y + top, w, std::min(h, cell_h - top));
  g.width = static_cast<float>(w);
  g.height = static_cast<float>(cell_h);
  g.u0 = x * inv, g.v0 = y * inv, g.u1 = (x + w) * inv, g.v1 = (y + cell_h) * inv;
  return g;
}

const GlyphInfo& GlyphAtlas::Glyph(char32_t code_point, int size_px) {
  size_px = std::clamp(size_px, 4, 256);
  const std::uint64_t key = Key(code_point, size_px);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  const int raster_px = RasterSize(size_px);
  GlyphInfo g = Raster(code_point, raster_px);
  if (raster_px != size_px) {
    const float scale = static_cast<float>(size_px) / static_cast<float>(raster_px);
    g.advance *= scale;
    g.width *= scale;
    g.height *= scale;
  }
  return glyphs_.try_emplace(key, g).first->second;
}

GlyphInfo GlyphAtlas::Raster(char32_t code_point, int size_px) {
  const std::uint64_t key = Key(code_point, size_px);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  bool full = false;
  GlyphInfo g = Make(code_point, size_px, full);
  if (full) {
    // Grow (up to the largest size), else start afresh; layouts of the old generation are redone.
    if (size_px_ < kMaxAtlas_px) size_px_ *= 2;
    Clear();
    g = Make(code_point, size_px, full);
  }
  texture_.version++;
  glyphs_.emplace(key, g);
  return g;
}

}  // namespace eng::detail
