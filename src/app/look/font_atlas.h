// The interface's fonts in the toolkit's one atlas: the system font in every
// size the program uses, our emoji pictures, and glyphs from the system's
// other faces for characters of drawn text that the interface font lacks
// (CJK, emoji, symbols, other scripts). The atlas holds Latin-1 and the
// characters seen so far, not whole scripts, in the interface fonts as in
// the others: text that brings new ones is noted while a frame is drawn,
// and the atlas is rebuilt between frames, also when the display scale
// changes. Which character goes where is the fonts room's GlyphSlots; this
// is the toolkit's side: fonts, custom glyph rectangles, the build, pixels.
#pragma once

#include "fonts/font_fallback.h"
#include "fonts/glyph_raster.h"
#include "fonts/glyph_slots.h"
#include "platform/font_files.h"
#include "utils/image.h"

#include <imgui.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fok {

struct Fonts {
    ImFont* body = nullptr;
    ImFont* heading = nullptr;
    ImFont* strong = nullptr;
    ImFont* mono = nullptr;
    ImFont* sleep_symbol = nullptr;
    ImFont* pause_notice = nullptr;
    ImFont* dedication = nullptr;
};

// Works on the atlas of the GUI context that is current when it is made.
class FontAtlas {
public:
    // `fallback` may be null: then characters the interface font lacks are
    // drawn as U+FFFD. Builds the atlas at scale 1.
    FontAtlas(const std::optional<FontFiles>& files, std::unique_ptr<FontFallback> fallback);
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // Valid until the next rebuild.
    const Fonts& fonts() const { return fonts_; }

    // Text as the atlas draws it (GlyphSlots::drawable): our emoji and every
    // character with a slot become their private-use code points; what the
    // atlas lacks is drawn as U+FFFD and noted for the next rebuild.
    std::string drawable(std::string_view text);

    // Drawn text brought characters not yet looked up, or the scale changed.
    bool wants_rebuild() const { return slots_.has_noted() || scale_ != built_scale_; }
    // Call between frames, never inside one: looks the noted characters up,
    // draws those some face has and rebuilds the atlas. True when it was
    // rebuilt; its texture must then be uploaded anew.
    bool update();
    // Every font size is multiplied by `scale` at the next update.
    void set_scale(float scale) { scale_ = scale; }
    float built_scale() const { return built_scale_; }
    // Rebuilds with what the atlas already holds.
    void rebuild();

    // Glyphs taken from other faces, and how many characters were looked
    // up in all.
    std::size_t fallback_glyphs() const { return glyphs_.size(); }
    std::size_t lookups() const { return lookups_; }

private:
    struct Glyph {
        char32_t c;
        ImWchar code;  // where the atlas keeps it: c itself, or a private-use slot
        FontFace face;
        RasterGlyph raster;
        int rect = -1;
    };

    std::optional<RasterGlyph> draw(const FontFace& face, char32_t c);
    ImFont* add_font(const std::string& file, float size, const ImWchar* ranges);

    ImFontAtlas& atlas_;
    ImGuiIO& io_;
    std::string regular_;
    std::string bold_;
    std::string mono_;
    // Our pictures in the order of GlyphSlots::k_own_pictures.
    std::array<std::optional<RgbaImage>, GlyphSlots::k_own_pictures.size()> pictures_;
    std::unique_ptr<FontFallback> fallback_;
    GlyphRaster raster_;

    Fonts fonts_;
    float scale_ = 1.0f;
    float built_scale_ = 0.0f;
    float em_ = 0.0f;  // the body font's em square in pixels
    std::vector<Glyph> glyphs_;
    GlyphSlots slots_;
    // The builder's ranges made of the text fonts' characters; the builder
    // reads them until the next rebuild.
    std::vector<ImWchar> text_ranges_;
    std::size_t lookups_ = 0;
};

}  // namespace fok
