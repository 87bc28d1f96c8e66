// The glyph atlas under text whose size animates: large sizes share rasters,
// so a title growing through every pixel size does not fill (and grow) the atlas.
#include <gtest/gtest.h>

#include "engine/ui/internal/glyph_atlas.h"

namespace {

TEST(GlyphAtlas, ABannerSettlingThroughLargeSizesKeepsTheAtlasSmallAndItsQuadsToScale) {
  eng::detail::GlyphAtlas atlas(BRAWLER_FONT_FILE, 0);
  if (!atlas.HasFont()) GTEST_SKIP() << "no font at " << BRAWLER_FONT_FILE;
  const int start_px = atlas.Texture().width;
  atlas.Glyph(U'失', 24);
  const std::uint64_t generation = atlas.Generation();

  // The battle's win or fail banner settling from 190 to 110 px, a pixel size a frame.
  for (int size_px = 190; size_px >= 110; --size_px) {
    for (char32_t c : {U'失', U'败'}) atlas.Glyph(c, size_px);
  }
  EXPECT_EQ(atlas.Texture().width, start_px) << "the atlas grew";
  EXPECT_EQ(atlas.Generation(), generation) << "the atlas was cleared";

  // Quads follow the size asked for, shared raster or not.
  const eng::detail::GlyphInfo at100 = atlas.Glyph(U'失', 100);
  const eng::detail::GlyphInfo at200 = atlas.Glyph(U'失', 200);
  const eng::detail::GlyphInfo at201 = atlas.Glyph(U'失', 201);
  EXPECT_NEAR(at200.height / at100.height, 2.0f, 0.04f);
  EXPECT_NEAR(at200.advance / at100.advance, 2.0f, 0.04f);
  EXPECT_GT(at201.height, at200.height);
  // Small text keeps its own raster: whole pixels.
  const eng::detail::GlyphInfo at24 = atlas.Glyph(U'失', 24);
  EXPECT_EQ(at24.height, static_cast<float>(static_cast<int>(at24.height)));
}

}  // namespace
