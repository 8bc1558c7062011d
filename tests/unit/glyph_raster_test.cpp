// Glyphs drawn with FreeType from real installed faces: sizes follow the em,
// the baseline is where the face puts it, outline glyphs are white coverage
// and colour emoji strikes are scaled down with their colours.
#include "fonts/glyph_raster.h"
#include "fonts/font_fallback.h"
#include "platform/font_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fok {
namespace {

int count_pixels(const RasterGlyph& g, bool (*pred)(const std::uint8_t*)) {
    int n = 0;
    for (std::size_t i = 0; i < g.rgba.size(); i += 4) n += pred(&g.rgba[i]) ? 1 : 0;
    return n;
}

struct Case {
    char32_t c;
    const char* what;
    float em;
    // Expected picture height as a share of the em, with a tolerance.
    float height_per_em;
    bool colored;
};

TEST(GlyphRaster, DrawsInstalledFacesAtTheAskedSize) {
    const Case cases[] = {
        {U'H', "Latin capital, DejaVu", 20.0f, 0.73f, false},
        {U'H', "the same at twice the size", 40.0f, 0.73f, false},
        {0x4E2D, "Han ideograph, Droid Sans Fallback", 20.0f, 0.95f, false},
        {0x1F600, "emoji, a 109-pixel strike scaled down", 20.0f, 1.15f, true},
        {0x1F600, "emoji at a larger size", 48.0f, 1.15f, true},
    };
    FontFallback fallback;
    GlyphRaster raster;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto face = fallback.font_for_character(k.c);
        ASSERT_TRUE(face);
        const auto g = raster.render(*face, k.c, k.em);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->colored, k.colored);
        ASSERT_EQ(g->rgba.size(), static_cast<std::size_t>(g->width) * g->height * 4);
        EXPECT_NEAR(g->height, k.height_per_em * k.em, 0.12f * k.em + 1.0f);
        EXPECT_GT(g->advance, 0.5f * k.em);
        EXPECT_LT(g->advance, 1.5f * k.em);
        // Standing on the baseline: the picture's top above it, its bottom
        // at most a little below.
        EXPECT_GT(g->top, 0.5f * k.em);
        EXPECT_LE(g->height - g->top, 0.3f * k.em);
        const int inked = count_pixels(*g, [](const std::uint8_t* p) { return p[3] > 128; });
        EXPECT_GT(inked, g->width * g->height / 10);
        const int coloured = count_pixels(*g, [](const std::uint8_t* p) {
            return p[3] > 128 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
        });
        if (k.colored) {
            EXPECT_GT(coloured, inked / 4) << "the emoji lost its colours";
        } else {
            EXPECT_EQ(coloured, 0);
            EXPECT_EQ(count_pixels(*g, [](const std::uint8_t* p) { return p[3] == 0 || (p[0] & p[1] & p[2]) == 255; }),
                      g->width * g->height)
                << "outline glyphs are white";
        }
    }
}

TEST(GlyphRaster, MissingCharacterOrUnreadableFileGivesNone) {
    GlyphRaster raster;
    const auto dejavu = FontFallback().font_for_character(U'A');
    ASSERT_TRUE(dejavu);
    EXPECT_EQ(raster.render(*dejavu, 0x4E2D, 16.0f), std::nullopt);
    EXPECT_EQ(raster.render(FontFace{"/nonexistent/font.ttf", 0}, U'A', 16.0f), std::nullopt);
    EXPECT_EQ(raster.em_for_size("/nonexistent/font.ttf", 16.0f), std::nullopt);
}

TEST(GlyphRaster, EmMatchesTheAtlasBuildersLineFit) {
    // DejaVu Sans: 2048 units per em, ascent 1901, descent -483.
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    GlyphRaster raster;
    const auto em = raster.em_for_size(files->regular, 16.0f);
    ASSERT_TRUE(em);
    EXPECT_NEAR(*em, 16.0f * 2048.0f / (1901.0f + 483.0f), 0.01f);
}

}  // namespace
}  // namespace fok
