// A font's character map ('cmap' table) read from its bytes, for a system
// that hands out tables but no file (GDI's GetFontData): which characters a
// face may have, asked before its whole font is fetched.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace fok {

// The characters the table's best Unicode subtable (format 12, else format
// 4) maps, as sorted inclusive ranges. A format 4 range may hold a few
// characters that map to no glyph; the face itself has the last word. Empty
// when the table has no such subtable; a table cut short or lying about its
// sizes is read only as far as it goes.
std::vector<std::pair<char32_t, char32_t>> character_map_ranges(const std::vector<std::uint8_t>& table);

// Whether `c` lies in one of `ranges` (as character_map_ranges gives them).
bool in_ranges(const std::vector<std::pair<char32_t, char32_t>>& ranges, char32_t c);

}  // namespace fok
