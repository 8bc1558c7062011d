// FreeType drawing of single glyphs for the atlas (see glyph_raster.h).
#include "app/glyph_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace fok {
namespace {

FT_Face ft(void* p) { return static_cast<FT_Face>(p); }

// Premultiplied RGBA in 0..1: averaging it over an area is exact, where
// averaging straight alpha would darken the edges of a colour picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> px;
};

Picture from_bitmap(const FT_Bitmap& b) {
    Picture p;
    p.width = static_cast<int>(b.width);
    p.height = static_cast<int>(b.rows);
    p.px.assign(static_cast<std::size_t>(p.width) * p.height * 4, 0.0f);
    const int pitch = b.pitch;
    for (int y = 0; y < p.height; ++y) {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row = pitch >= 0 ? b.buffer + static_cast<std::ptrdiff_t>(y) * pitch
                                              : b.buffer + static_cast<std::ptrdiff_t>(p.height - 1 - y) * -pitch;
        float* out = &p.px[static_cast<std::size_t>(y) * p.width * 4];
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

// One axis of an area-average resize: every target pixel takes the mean of
// the source span it covers, partly covered source pixels by their share.
// A box filter of the exact footprint: no ringing, and a strong reduction
// (a 109-pixel emoji strike to 14 pixels) keeps every source pixel's weight.
Picture resize_axis(const Picture& src, int target, bool horizontal) {
    const int src_len = horizontal ? src.width : src.height;
    const int other = horizontal ? src.height : src.width;
    Picture out;
    out.width = horizontal ? target : src.width;
    out.height = horizontal ? src.height : target;
    out.px.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0.0f);
    const double step = static_cast<double>(src_len) / target;
    for (int t = 0; t < target; ++t) {
        const double from = t * step;
        const double to = std::min<double>(src_len, (t + 1) * step);
        for (int s = static_cast<int>(from); s < src_len && s < to; ++s) {
            const double w = (std::min<double>(to, s + 1) - std::max<double>(from, s)) / step;
            if (w <= 0) continue;
            for (int o = 0; o < other; ++o) {
                const int sx = horizontal ? s : o;
                const int sy = horizontal ? o : s;
                const int tx = horizontal ? t : o;
                const int ty = horizontal ? o : t;
                const float* in = &src.px[(static_cast<std::size_t>(sy) * src.width + sx) * 4];
                float* acc = &out.px[(static_cast<std::size_t>(ty) * out.width + tx) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += static_cast<float>(in[c] * w);
            }
        }
    }
    return out;
}

std::vector<std::uint8_t> to_straight_rgba(const Picture& p) {
    std::vector<std::uint8_t> out(p.px.size());
    for (std::size_t i = 0; i < p.px.size(); i += 4) {
        const float a = std::clamp(p.px[i + 3], 0.0f, 1.0f);
        if (a <= 0.0f) continue;
        for (int c = 0; c < 3; ++c) {
            out[i + c] = static_cast<std::uint8_t>(std::lround(std::clamp(p.px[i + c] / a, 0.0f, 1.0f) * 255.0f));
        }
        out[i + 3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
    }
    return out;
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

GlyphRaster::GlyphRaster() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) library_ = library;
}

GlyphRaster::~GlyphRaster() {
    for (auto& [key, face] : faces_) {
        if (face != nullptr) FT_Done_Face(ft(face));
    }
    if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

void* GlyphRaster::face(const FontFace& f) {
    const auto key = std::make_pair(f.file, f.index);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (library_ == nullptr ||
        FT_New_Face(static_cast<FT_Library>(library_), f.file.c_str(), f.index, &face) != 0) {
        face = nullptr;  // remembered, so a broken file is not opened again
    }
    faces_.emplace(key, face);
    return face;
}

bool GlyphRaster::has(const FontFace& f, char32_t c) {
    FT_Face loaded = ft(face(f));
    return loaded != nullptr && FT_Get_Char_Index(loaded, c) != 0;
}

std::optional<float> GlyphRaster::em_for_size(const std::string& file, float size) {
    FT_Face f = ft(face(FontFace{file, 0}));
    if (f == nullptr || f->units_per_EM == 0 || f->ascender - f->descender <= 0) return std::nullopt;
    return size * static_cast<float>(f->units_per_EM) / static_cast<float>(f->ascender - f->descender);
}

std::optional<RasterGlyph> GlyphRaster::render(const FontFace& face_name, char32_t c, float em) {
    FT_Face f = ft(face(face_name));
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
    Picture picture = from_bitmap(slot->bitmap);
    if (picture.width > 0 && picture.height > 0 && scale != 1.0f) {
        const int w = std::max(1, static_cast<int>(std::lround(picture.width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(picture.height * scale)));
        picture = resize_axis(resize_axis(picture, w, true), h, false);
    }
    g.width = picture.width;
    g.height = picture.height;
    g.left = std::round(slot->bitmap_left * scale);
    g.top = std::round(slot->bitmap_top * scale);
    g.rgba = to_straight_rgba(picture);
    return g;
}

}  // namespace fok
