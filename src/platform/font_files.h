// Where the system keeps the fonts the interface uses: a proportional face
// with wide coverage (Latin, Greek, Cyrillic, punctuation), its bold cut and
// a monospace face. Which installed face draws any other character is the
// fonts room's question (fonts/font_fallback.h).
#pragma once

#include <optional>
#include <string>

namespace fok {

struct FontFiles {
    std::string regular;
    std::string bold;  // may be empty: the regular face stands in
    std::string mono;  // may be empty: the regular face stands in
};

// None when no suitable font is installed.
std::optional<FontFiles> find_system_fonts();

}  // namespace fok
