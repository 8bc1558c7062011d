// The font atlas with our pictures and the glyphs of other faces (see
// font_atlas.h).
#include "app/look/font_atlas.h"

#include "utils/embedded_emoji.h"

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

// Our pictures of the emoji the program writes (GlyphSlots keeps their code
// points).
struct PicturePng {
    char32_t c;
    std::span<const unsigned char> png;
};

std::array<PicturePng, 4> picture_pngs() {
    using namespace embedded;
    return {{
        {0x1F634, {emoji_sleeping_png, emoji_sleeping_png_size}},  // sleeping face
        {0x1F4A4, {emoji_zzz_png, emoji_zzz_png_size}},            // zzz
        {0x1F389, {emoji_party_png, emoji_party_png_size}},        // party popper
        {0x1F496, {emoji_heart_png, emoji_heart_png_size}},        // sparkling heart
    }};
}

const ImWchar k_latin1_ranges[] = {0x0020, 0x00FF, 0xFFFD, 0xFFFD, 0};
// The sleep symbol's font draws only our glyphs; a blank is all it needs of
// its own, which keeps the atlas small.
const ImWchar k_blank_range[] = {0x0020, 0x0020, 0};

// A rect the builder could not place (more glyphs than its largest texture
// holds) keeps its X and Y at 0xFFFF: nothing is written for it, and its
// character keeps the placeholder glyph.
void copy_into(unsigned char* texture, int texture_width, int texture_height, const ImFontAtlasCustomRect& rect,
               const std::uint8_t* rgba, int width, int height) {
    if (texture == nullptr || !rect.IsPacked() || rect.X + width > texture_width || rect.Y + height > texture_height) {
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
    : atlas_(*ImGui::GetIO().Fonts), io_(ImGui::GetIO()), fallback_(std::move(fallback)) {
    if (files) {
        regular_ = files->regular;
        bold_ = files->bold.empty() ? regular_ : files->bold;
        mono_ = files->mono.empty() ? regular_ : files->mono;
    }
    const auto pngs = picture_pngs();
    for (std::size_t e = 0; e < GlyphSlots::k_own_pictures.size(); ++e) {
        const char32_t c = GlyphSlots::k_own_pictures[e].c;
        const auto png = std::find_if(pngs.begin(), pngs.end(), [c](const PicturePng& p) { return p.c == c; });
        if (png == pngs.end()) continue;  // no picture: a blank glyph
        auto result = decode_image(png->png);
        if (auto* img = std::get_if<RgbaImage>(&result)) pictures_[e] = std::move(*img);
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
    return slots_.drawable(
        text, [this](char32_t c) { return fonts_.body->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr; });
}

bool FontAtlas::update() {
    bool changed = false;
    if (scale_ != built_scale_) {
        changed = true;
        em_ = raster_
                  .em_for_size(regular_, k_body_size * scale_)
                  // The toolkit's own font: about the em of common sans faces.
                  .value_or(k_body_size * scale_ * 0.86f);
        for (Glyph& g : glyphs_) {
            if (auto drawn = draw(g.face, g.c)) g.raster = std::move(*drawn);
        }
    }
    for (char32_t c : slots_.take_noted()) {
        // The interface face's own glyph, when it has one: taken into the
        // text fonts at this rebuild.
        if (!regular_.empty() && slots_.may_join_text_fonts(c) && raster_.has(FontFace{regular_, 0}, c)) {
            slots_.join_text_fonts(c);
            changed = true;
            continue;
        }
        ++lookups_;
        const auto face = fallback_ ? fallback_->font_for_character(c) : std::nullopt;
        auto drawn = face ? draw(*face, c) : std::nullopt;
        if (!drawn) {
            slots_.mark_lacking(c);
            continue;
        }
        const auto code = slots_.place(c);
        if (!code) continue;
        glyphs_.push_back(Glyph{c, static_cast<ImWchar>(*code), *face, std::move(*drawn)});
        changed = true;
    }
    if (changed) rebuild();
    return changed;
}

void FontAtlas::rebuild() {
    atlas_.Clear();
    text_ranges_.clear();
    for (const auto& [first, last] : slots_.text_runs()) {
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
    const auto& pics = GlyphSlots::k_own_pictures;
    for (const auto& [font, font_size] : picture_fonts) {
        const int size = static_cast<int>(std::lround(font_size * s));
        for (std::size_t e = 0; e < pics.size(); ++e) {
            const int id = atlas_.AddCustomRectFontGlyph(font, static_cast<ImWchar>(pics[e].code), size, size,
                                                         size + 1.0f, ImVec2(0, 0));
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
        const RgbaImage scaled = to_straight(resize_area(premultiplied(*pictures_[p.picture]), p.size, p.size));
        copy_into(pixels, tex_w, tex_h, *atlas_.GetCustomRectByIndex(p.rect), scaled.pixels.data(), p.size, p.size);
    }
    for (const auto& [font, font_size] : picture_fonts) {
        // Our pictures have colours of their own: the text colour must not
        // tint them.
        for (const OwnPicture& pic : pics) {
            if (ImFontGlyph* glyph = glyph_of(font, static_cast<ImWchar>(pic.code))) glyph->Colored = 1;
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
