// Glyphs of any installed face drawn with FreeType, for the font atlas whose
// own builder (stb_truetype) knows neither colour glyphs nor faces added
// after the fact.
#pragma once

#include "fonts/face_opener.h"
#include "fonts/font_face.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fok {

// Straight-alpha RGBA as the atlas holds it: outline glyphs are white with
// their coverage as alpha, so the text colour tints them; colour glyphs
// keep the face's colours.
struct RasterGlyph {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    float left = 0;     // from the pen to the picture's left edge
    float top = 0;      // from the baseline up to the picture's top edge
    float advance = 0;  // to the next pen position
    bool colored = false;
};

class GlyphRaster {
public:
    GlyphRaster() = default;
    GlyphRaster(const GlyphRaster&) = delete;
    GlyphRaster& operator=(const GlyphRaster&) = delete;

    // `c` drawn from `face` with an em square of `em` pixels. Faces with
    // fixed sizes only (colour emoji as bitmaps) are drawn at the nearest
    // size and scaled. None when the face cannot be read or lacks `c`.
    std::optional<RasterGlyph> render(const FontFace& face, char32_t c, float em);

    // The em square, in pixels, of the face in `file` when the atlas builds
    // it at `size` pixels: the builder fits ascent to descent into `size`.
    // None when the file cannot be read.
    std::optional<float> em_for_size(const std::string& file, float size);

    // Whether the face has a glyph of its own for `c`.
    bool has(const FontFace& face, char32_t c);

private:
    // Faces stay open for later glyphs.
    FaceOpener faces_;
};

}  // namespace fok
