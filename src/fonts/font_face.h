// One face of an installed font file, the name every part of the fonts room
// uses for it.
#pragma once

#include <string>

namespace fok {

// `index` picks the face inside a collection (.ttc).
struct FontFace {
    std::string file;
    int index = 0;
    bool operator==(const FontFace&) const = default;
};

}  // namespace fok
