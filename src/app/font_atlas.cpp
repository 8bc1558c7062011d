// The font atlas with our pictures and the glyphs of other faces (see
// font_atlas.h).
#include "app/font_atlas.h"

#include "utils/embedded_emoji.h"
#include "utils/utf.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace fok {
namespace {

constexpr float k_body_size = 16.0f;
constexpr float k_heading_size = 22.0f;
constexpr float k_mono_size = 15.0f;
constexpr float k_sleep_symbol_size = 64.0f;
constexpr float k_pause_notice_size = 24.0f;
constexpr float k_dedication_size = 18.0f;

// The emoji the program writes, and the private-use code points whose glyphs
// are our pictures of them (the toolkit's characters are 16 bits wide).
struct Picture {
    char32_t c;
    ImWchar code;
    std::span<const unsigned char> png;
};

std::array<Picture, 4> pictures() {
    using namespace embedded;
    return {{
        {0x1F634, 0xE000, {emoji_sleeping_png, emoji_sleeping_png_size}},  // sleeping face
        {0x1F4A4, 0xE001, {emoji_zzz_png, emoji_zzz_png_size}},            // zzz
        {0x1F389, 0xE002, {emoji_party_png, emoji_party_png_size}},        // party popper
        {0x1F496, 0xE003, {emoji_heart_png, emoji_heart_png_size}},        // sparkling heart
    }};
}

// Other characters that need a private-use slot take them from here on.
constexpr ImWchar k_first_free_slot = 0xE004;
constexpr ImWchar k_last_slot = 0xF8FF;

// What the text fonts hold before any text asked for more: Latin-1 (the
// interface is German), the dashes, quotes, bullet and ellipsis of general
// punctuation, the euro sign, and the replacement character. Every other
// character comes in when drawn text first carries it: whole scripts held
// in advance cost megabytes of atlas nobody looks at.
const std::pair<char32_t, char32_t> k_first_text_ranges[] = {
    {0x0020, 0x00FF}, {0x2010, 0x2027}, {0x20AC, 0x20AC}, {0xFFFD, 0xFFFD}};
const ImWchar k_latin1_ranges[] = {0x0020, 0x00FF, 0xFFFD, 0xFFFD, 0};
// The sleep symbol's font draws only our glyphs; a blank is all it needs of
// its own, which keeps the atlas small.
const ImWchar k_blank_range[] = {0x0020, 0x0020, 0};

// Above the 16 bits the toolkit's characters have; and the private-use area,
// which our slots fill, so a title's own private-use characters need one too.
bool needs_slot(char32_t c) { return c > 0xFFFF || (c >= 0xE000 && c <= 0xF8FF); }

// Characters that never show on their own: variation selectors (the emoji or
// text look of the character before), joiners, direction marks, tags. With
// no shaping here they would only draw as fallback glyphs.
bool is_invisible(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Box-filtered resize of an RGBA picture into a size x size square.
std::vector<std::uint8_t> resize_rgba(const RgbaImage& src, int size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    const float sx = static_cast<float>(src.width) / size;
    const float sy = static_cast<float>(src.height) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int x0 = static_cast<int>(x * sx);
            const int y0 = static_cast<int>(y * sy);
            const int x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            // Premultiply while averaging so transparent edges do not darken.
            float acc[4] = {0, 0, 0, 0};
            int n = 0;
            for (int yy = y0; yy < std::min(y1, src.height); ++yy) {
                for (int xx = x0; xx < std::min(x1, src.width); ++xx) {
                    const std::uint8_t* p = &src.pixels[(static_cast<std::size_t>(yy) * src.width + xx) * 4];
                    const float a = p[3] / 255.0f;
                    acc[0] += p[0] * a;
                    acc[1] += p[1] * a;
                    acc[2] += p[2] * a;
                    acc[3] += p[3];
                    ++n;
                }
            }
            std::uint8_t* d = &out[(static_cast<std::size_t>(y) * size + x) * 4];
            if (n == 0 || acc[3] == 0) continue;
            const float alpha = acc[3] / n;
            const float inv = 255.0f / acc[3];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::clamp(acc[c] * inv, 0.0f, 255.0f));
            d[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
        }
    }
    return out;
}

// A rect the builder could not place (more glyphs than its largest texture
// holds) keeps its X and Y at 0xFFFF: nothing is written for it, and its
// character keeps the placeholder glyph.
void copy_into(unsigned char* texture, int texture_width, int texture_height, const ImFontAtlasCustomRect& rect,
               const std::uint8_t* rgba, int width, int height) {
    if (texture == nullptr || !rect.IsPacked() || rect.X + width > texture_width ||
        rect.Y + height > texture_height) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(texture + ((static_cast<std::size_t>(rect.Y) + y) * texture_width + rect.X) * 4,
                    rgba + static_cast<std::size_t>(y) * width * 4, static_cast<std::size_t>(width) * 4);
    }
}

ImFontGlyph* glyph_of(ImFont* font, ImWchar code) {
    // The toolkit hands out glyphs read-only; the font itself is ours.
    return const_cast<ImFontGlyph*>(font->FindGlyphNoFallback(code));
}

}  // namespace

FontAtlas::FontAtlas(const std::optional<FontFiles>& files, std::unique_ptr<FontFallback> fallback)
    : atlas_(*ImGui::GetIO().Fonts), io_(ImGui::GetIO()), fallback_(std::move(fallback)),
      next_slot_(k_first_free_slot) {
    if (files) {
        regular_ = files->regular;
        bold_ = files->bold.empty() ? regular_ : files->bold;
        mono_ = files->mono.empty() ? regular_ : files->mono;
    }
    const auto pics = pictures();
    for (std::size_t e = 0; e < pics.size(); ++e) {
        auto result = decode_image(pics[e].png);
        if (auto* img = std::get_if<RgbaImage>(&result)) pictures_[e] = std::move(*img);
    }
    for (const auto& [first, last] : k_first_text_ranges) {
        for (char32_t c = first; c <= last; ++c) text_chars_.insert(c);
    }
    update();
}

ImFont* FontAtlas::add_font(const std::string& file, float size, const ImWchar* ranges) {
    ImFontConfig config;
    // Text is drawn at whole pixels; oversampling would only triple the
    // glyphs' room in the atlas.
    config.OversampleH = 1;
    config.OversampleV = 1;
    // Read afresh for every build and handed over: the toolkit frees it
    // once the atlas is built (ClearInputData), so no copy of a font file
    // stays in memory between rare rebuilds. An unreadable file gets the
    // toolkit's own font.
    std::size_t bytes = 0;
    void* data = file.empty() ? nullptr : ImFileLoadToMemory(file.c_str(), "rb", &bytes);
    if (data != nullptr) {
        config.FontDataOwnedByAtlas = true;
        if (ImFont* font = atlas_.AddFontFromMemoryTTF(data, static_cast<int>(bytes), size, &config, ranges)) {
            return font;
        }
    }
    config.SizePixels = size;
    return atlas_.AddFontDefault(&config);
}

std::optional<RasterGlyph> FontAtlas::draw(const FontFace& face, char32_t c) {
    auto glyph = raster_.render(face, c, em_);
    // The atlas takes no empty rectangle: a blank gets one clear pixel.
    if (glyph && (glyph->width == 0 || glyph->height == 0)) {
        glyph->width = glyph->height = 1;
        glyph->rgba.assign(4, 0);
    }
    return glyph;
}

std::string FontAtlas::drawable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto pics = pictures();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const auto cp = next_code_point(text, i);
        if (!cp) {
            out += text[i++];  // the toolkit shows a broken sequence as U+FFFD
            continue;
        }
        const char32_t c = *cp;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (is_invisible(c)) continue;
        const auto pic = std::find_if(pics.begin(), pics.end(), [c](const Picture& p) { return p.c == c; });
        if (pic != pics.end()) {
            append_utf8(out, pic->code);
            continue;
        }
        if (needs_slot(c)) {
            if (auto it = slots_.find(c); it != slots_.end()) {
                append_utf8(out, it->second);
                continue;
            }
            if (lacking_.count(c) == 0) pending_.insert(c);
        } else if (fonts_.body->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr && lacking_.count(c) == 0) {
            pending_.insert(c);
        }
        out.append(text.substr(start, i - start));
    }
    return out;
}

bool FontAtlas::update() {
    bool changed = false;
    if (scale_ != built_scale_) {
        changed = true;
        em_ = raster_.em_for_size(regular_, k_body_size * scale_)
                  // The toolkit's own font: about the em of common sans faces.
                  .value_or(k_body_size * scale_ * 0.86f);
        for (Glyph& g : glyphs_) {
            if (auto drawn = draw(g.face, g.c)) g.raster = std::move(*drawn);
        }
    }
    // In code point order, so that slots do not depend on hashing.
    std::vector<char32_t> noted(pending_.begin(), pending_.end());
    std::sort(noted.begin(), noted.end());
    pending_.clear();
    for (char32_t c : noted) {
        // The interface face's own glyph, when it has one: taken into the
        // text fonts at this rebuild. Asked once; should the builder still
        // miss it, the other faces are asked next time.
        if (!needs_slot(c) && !regular_.empty() && text_chars_.count(c) == 0 && raster_.has(FontFace{regular_, 0}, c)) {
            text_chars_.insert(c);
            changed = true;
            continue;
        }
        ++lookups_;
        const auto face = fallback_ ? fallback_->font_for_character(c) : std::nullopt;
        auto drawn = face ? draw(*face, c) : std::nullopt;
        if (!drawn || (needs_slot(c) && next_slot_ > k_last_slot)) {
            lacking_.insert(c);
            continue;
        }
        ImWchar code = static_cast<ImWchar>(c);
        if (needs_slot(c)) {
            code = next_slot_++;
            slots_.emplace(c, code);
        }
        glyphs_.push_back(Glyph{c, code, *face, std::move(*drawn)});
        changed = true;
    }
    if (changed) rebuild();
    return changed;
}

void FontAtlas::rebuild() {
    atlas_.Clear();
    // Runs of consecutive characters, as the builder takes them.
    text_ranges_.clear();
    for (auto it = text_chars_.begin(); it != text_chars_.end();) {
        const char32_t first = *it;
        char32_t last = first;
        while (++it != text_chars_.end() && *it == last + 1) last = *it;
        text_ranges_.push_back(static_cast<ImWchar>(first));
        text_ranges_.push_back(static_cast<ImWchar>(last));
    }
    text_ranges_.push_back(0);
    const float s = scale_;
    fonts_.body = add_font(regular_, k_body_size * s, text_ranges_.data());
    fonts_.heading = add_font(bold_, k_heading_size * s, text_ranges_.data());
    fonts_.strong = add_font(bold_, k_body_size * s, text_ranges_.data());
    fonts_.mono = add_font(mono_, k_mono_size * s, k_latin1_ranges);
    fonts_.sleep_symbol = add_font(regular_, k_sleep_symbol_size * s, k_blank_range);
    fonts_.pause_notice = add_font(regular_, k_pause_notice_size * s, k_latin1_ranges);
    fonts_.dedication = add_font(bold_, k_dedication_size * s, k_latin1_ranges);
    io_.FontDefault = fonts_.body;

    // Our pictures as glyphs of every font that may show them, a square of
    // the font's size from the top of the line.
    struct PendingPicture {
        int rect;
        std::size_t picture;
        int size;
    };
    std::vector<PendingPicture> picture_rects;
    const std::pair<ImFont*, float> picture_fonts[] = {{fonts_.body, k_body_size},
                                                       {fonts_.heading, k_heading_size},
                                                       {fonts_.strong, k_body_size},
                                                       {fonts_.sleep_symbol, k_sleep_symbol_size},
                                                       {fonts_.pause_notice, k_pause_notice_size},
                                                       {fonts_.dedication, k_dedication_size}};
    const auto pics = pictures();
    for (const auto& [font, font_size] : picture_fonts) {
        const int size = static_cast<int>(std::lround(font_size * s));
        for (std::size_t e = 0; e < pics.size(); ++e) {
            const int id = atlas_.AddCustomRectFontGlyph(font, pics[e].code, size, size, size + 1.0f, ImVec2(0, 0));
            picture_rects.push_back({id, e, size});
        }
    }
    // Glyphs of other faces, in the body font the titles are drawn with.
    // The offset is from the baseline here; the line's top is added once
    // the build has placed the baseline.
    for (Glyph& g : glyphs_) {
        g.rect = atlas_.AddCustomRectFontGlyph(fonts_.body, g.code, g.raster.width, g.raster.height, g.raster.advance,
                                               ImVec2(g.raster.left, -g.raster.top));
    }
    atlas_.Build();

    unsigned char* pixels = nullptr;
    int tex_w = 0;
    int tex_h = 0;
    atlas_.GetTexDataAsRGBA32(&pixels, &tex_w, &tex_h);
    for (const PendingPicture& p : picture_rects) {
        if (!pictures_[p.picture]) continue;  // an undecodable picture stays a blank glyph
        const auto scaled = resize_rgba(*pictures_[p.picture], p.size);
        copy_into(pixels, tex_w, tex_h, *atlas_.GetCustomRectByIndex(p.rect), scaled.data(), p.size, p.size);
    }
    for (const auto& [font, font_size] : picture_fonts) {
        // Our pictures have colours of their own: the text colour must not
        // tint them.
        for (const Picture& pic : pics) {
            if (ImFontGlyph* glyph = glyph_of(font, pic.code)) glyph->Colored = 1;
        }
    }
    const float baseline = std::floor(fonts_.body->Ascent + 0.5f);  // where the builder put its own glyphs
    for (const Glyph& g : glyphs_) {
        copy_into(pixels, tex_w, tex_h, *atlas_.GetCustomRectByIndex(g.rect), g.raster.rgba.data(), g.raster.width,
                  g.raster.height);
        if (ImFontGlyph* glyph = glyph_of(fonts_.body, g.code)) {
            glyph->Y0 += baseline;
            glyph->Y1 += baseline;
            glyph->Colored = g.raster.colored ? 1 : 0;
        }
    }
    // The toolkit keeps a copy of the font file for every font it built
    // (megabytes in all) and the rects it placed; the next rebuild starts
    // from our own copies again, so they can go now.
    atlas_.ClearInputData();
    built_scale_ = s;
}

}  // namespace fok
