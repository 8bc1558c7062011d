// Fallback faces through fontconfig. The system's fonts are sorted once, in
// the order fontconfig prefers them for a sans-serif face; a character then
// gets the first face in that order whose character set holds it. Asking
// fontconfig anew for every character would sort all fonts each time, and
// one fixed order keeps a script in one face instead of a patchwork.
#include "fonts/font_fallback.h"

#include <fontconfig/fontconfig.h>

#include <vector>

namespace fok {

struct FontFallback::State {
    struct Candidate {
        FontFace face;
        const FcCharSet* charset;  // owned by `sorted`
        bool colour;
    };

    FcConfig* config = nullptr;
    FcFontSet* sorted = nullptr;
    bool loaded = false;
    std::vector<Candidate> candidates;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (sorted != nullptr) FcFontSetDestroy(sorted);
        if (config != nullptr) FcConfigDestroy(config);
    }

    void load() {
        loaded = true;
        config = FcInitLoadConfigAndFonts();
        if (config == nullptr) return;
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr) return;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (sorted == nullptr) return;
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcChar8* file = nullptr;
            FcCharSet* charset = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
                continue;
            }
            int index = 0;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            FcBool colour = FcFalse;
            FcPatternGetBool(font, FC_COLOR, 0, &colour);
            FcBool outline = FcFalse;
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
            // Bitmap-only faces come in a few fixed sizes that do not match
            // ours; colour bitmap faces are scaled, so they stay.
            if (!outline && !colour) continue;
            candidates.push_back({FontFace{reinterpret_cast<const char*>(file), index}, charset, colour != FcFalse});
        }
    }

    std::optional<FontFace> pick(char32_t c) const {
        if (is_emoji(c)) {
            for (const Candidate& k : candidates) {
                if (k.colour && FcCharSetHasChar(k.charset, c)) return k.face;
            }
        }
        for (const Candidate& k : candidates) {
            if (FcCharSetHasChar(k.charset, c)) return k.face;
        }
        return std::nullopt;
    }
};

FontFallback::FontFallback() : state_(std::make_unique<State>()) {}
FontFallback::~FontFallback() = default;

std::optional<FontFace> FontFallback::look_up(char32_t c) {
    if (!state_->loaded) state_->load();
    return state_->pick(c);
}

}  // namespace fok
