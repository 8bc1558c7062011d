// FreeType drawing of single glyphs for the atlas (see glyph_raster.h).
#include "fonts/glyph_raster.h"

#include "utils/image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace fok {
namespace {

// The glyph's bitmap, premultiplied, whatever FreeType's pixel mode.
PremultipliedImage from_bitmap(const FT_Bitmap& b) {
    PremultipliedImage p;
    p.width = static_cast<int>(b.width);
    p.height = static_cast<int>(b.rows);
    p.pixels.assign(static_cast<std::size_t>(p.width) * p.height * 4, 0.0f);
    const int pitch = b.pitch;
    for (int y = 0; y < p.height; ++y) {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row = pitch >= 0 ? b.buffer + static_cast<std::ptrdiff_t>(y) * pitch
                                              : b.buffer + static_cast<std::ptrdiff_t>(p.height - 1 - y) * -pitch;
        float* out = &p.pixels[static_cast<std::size_t>(y) * p.width * 4];
        for (int x = 0; x < p.width; ++x, out += 4) {
            switch (b.pixel_mode) {
                case FT_PIXEL_MODE_BGRA:  // already premultiplied
                    out[0] = row[x * 4 + 2] / 255.0f;
                    out[1] = row[x * 4 + 1] / 255.0f;
                    out[2] = row[x * 4 + 0] / 255.0f;
                    out[3] = row[x * 4 + 3] / 255.0f;
                    break;
                case FT_PIXEL_MODE_MONO: {
                    const float a = (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 1.0f : 0.0f;
                    out[0] = out[1] = out[2] = out[3] = a;
                    break;
                }
                default: {  // FT_PIXEL_MODE_GRAY
                    const float a = b.num_grays > 1 ? row[x] / static_cast<float>(b.num_grays - 1) : 0.0f;
                    out[0] = out[1] = out[2] = out[3] = a;
                    break;
                }
            }
        }
    }
    return p;
}

// The fixed size to draw from: the smallest at least `em` tall, so the
// picture is only ever reduced; else the largest.
int pick_strike(FT_Face face, float em) {
    int best = -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const float ppem = face->available_sizes[i].y_ppem / 64.0f;
        if (best < 0) {
            best = i;
            continue;
        }
        const float best_ppem = face->available_sizes[best].y_ppem / 64.0f;
        const bool fits = ppem >= em;
        const bool best_fits = best_ppem >= em;
        if ((fits && (!best_fits || ppem < best_ppem)) || (!fits && !best_fits && ppem > best_ppem)) best = i;
    }
    return best;
}

}  // namespace

bool GlyphRaster::has(const FontFace& f, char32_t c) {
    FT_Face loaded = faces_.open(f);
    return loaded != nullptr && FT_Get_Char_Index(loaded, c) != 0;
}

std::optional<float> GlyphRaster::em_for_size(const std::string& file, float size) {
    FT_Face f = faces_.open(FontFace{file, 0});
    if (f == nullptr || f->units_per_EM == 0 || f->ascender - f->descender <= 0) return std::nullopt;
    return size * static_cast<float>(f->units_per_EM) / static_cast<float>(f->ascender - f->descender);
}

std::optional<RasterGlyph> GlyphRaster::render(const FontFace& face_name, char32_t c, float em) {
    FT_Face f = faces_.open(face_name);
    if (f == nullptr || em <= 0) return std::nullopt;
    const FT_UInt index = FT_Get_Char_Index(f, c);
    if (index == 0) return std::nullopt;

    // Colour emoji fonts keep their pictures as bitmaps in a few sizes.
    const bool strikes = FT_HAS_FIXED_SIZES(f) && (!FT_IS_SCALABLE(f) || FT_HAS_COLOR(f));
    float scale = 1.0f;
    FT_Int32 flags = FT_LOAD_COLOR;
    if (strikes) {
        const int strike = pick_strike(f, em);
        if (strike < 0 || FT_Select_Size(f, strike) != 0) return std::nullopt;
        scale = em / (f->available_sizes[strike].y_ppem / 64.0f);
    } else {
        if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0f)), 72, 72) != 0) return std::nullopt;
        // Light hinting keeps dense CJK strokes apart at text sizes without
        // bending the shapes; embedded bitmaps of old CJK faces are
        // one-bit and would stand out beside antialiased text.
        flags |= FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
    }
    if (FT_Load_Glyph(f, index, flags) != 0) return std::nullopt;
    FT_GlyphSlot slot = f->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return std::nullopt;
    }

    RasterGlyph g;
    g.colored = slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    g.advance = slot->advance.x / 64.0f * scale;
    PremultipliedImage picture = from_bitmap(slot->bitmap);
    if (picture.width > 0 && picture.height > 0 && scale != 1.0f) {
        const int w = std::max(1, static_cast<int>(std::lround(picture.width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(picture.height * scale)));
        picture = resize_area(picture, w, h);
    }
    g.width = picture.width;
    g.height = picture.height;
    g.left = std::round(slot->bitmap_left * scale);
    g.top = std::round(slot->bitmap_top * scale);
    g.rgba = to_straight(picture).pixels;
    return g;
}

}  // namespace fok
