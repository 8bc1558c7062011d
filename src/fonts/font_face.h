// One face of an installed font, the name every part of the fonts room uses
// for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fok {

// `index` picks the face inside a collection (.ttc). A face the system hands
// out as bytes rather than as a file (GDI's font data) carries them in
// `data`; `file` then only names it, and must differ between such faces.
struct FontFace {
    std::string file;
    int index = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> data = nullptr;
    bool operator==(const FontFace&) const = default;
};

}  // namespace fok
