// The memory of the fallback lookup, the same on every system: each
// character is asked of the system once.
#include "fonts/font_fallback.h"

namespace fok {

std::optional<FontFace> FontFallback::font_for_character(char32_t c) {
    if (auto it = answers_.find(c); it != answers_.end()) return it->second;
    return answers_.emplace(c, look_up(c)).first->second;
}

}  // namespace fok
