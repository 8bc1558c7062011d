// Finds DejaVu Sans (regular, bold) and DejaVu Sans Mono through fontconfig.
#include "platform/font_files.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>

namespace fok {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The file of the best match, only when the match really is the family asked
// for (fontconfig always returns something).
std::string match_file(FcConfig* config, const char* family, int weight) {
    Pattern pattern(FcPatternCreate());
    if (!pattern) return {};
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(config, pattern.get(), &result));
    if (!match || result != FcResultMatch) return {};
    FcChar8* matched_family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched_family) != FcResultMatch ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        return {};
    }
    if (std::string(reinterpret_cast<const char*>(matched_family)) != family) return {};
    return reinterpret_cast<const char*>(file);
}

}  // namespace

std::optional<FontFiles> find_system_fonts() {
    // A configuration of our own, dropped after the three look-ups (the
    // fallback faces keep one of their own for the run).
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    if (!config) return std::nullopt;
    FontFiles files;
    files.regular = match_file(config.get(), "DejaVu Sans", FC_WEIGHT_REGULAR);
    if (files.regular.empty()) return std::nullopt;
    files.bold = match_file(config.get(), "DejaVu Sans", FC_WEIGHT_BOLD);
    if (files.bold == files.regular) files.bold.clear();
    files.mono = match_file(config.get(), "DejaVu Sans Mono", FC_WEIGHT_REGULAR);
    return files;
}

}  // namespace fok
