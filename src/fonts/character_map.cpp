// A font's character map as ranges (see character_map.h).
#include "fonts/character_map.h"

#include <algorithm>
#include <cstddef>

namespace fok {
namespace {

std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | b[at + i];
    return v;
}

}  // namespace

std::vector<std::pair<char32_t, char32_t>> character_map_ranges(const std::vector<std::uint8_t>& t) {
    std::vector<std::pair<char32_t, char32_t>> ranges;
    if (t.size() < 4) return ranges;
    const std::uint32_t count = big_endian(t, 2, 2);
    // The best Unicode subtable: full repertoire (format 12) before the
    // basic plane's (format 4); symbol encodings are not Unicode.
    std::size_t best = 0;
    int best_rank = 0;
    for (std::uint32_t i = 0; i < count && 4 + 8 * (i + 1) <= t.size(); ++i) {
        const std::size_t record = 4 + 8 * i;
        const std::uint32_t platform = big_endian(t, record, 2);
        const std::uint32_t encoding = big_endian(t, record + 2, 2);
        const std::size_t offset = big_endian(t, record + 4, 4);
        if (offset + 2 > t.size()) continue;
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode) continue;
        const std::uint32_t format = big_endian(t, offset, 2);
        const int rank = format == 12 ? 2 : format == 4 ? 1 : 0;
        if (rank > best_rank) {
            best_rank = rank;
            best = offset;
        }
    }
    if (best_rank == 2 && best + 16 <= t.size()) {
        const std::uint32_t groups = big_endian(t, best + 12, 4);
        for (std::uint32_t g = 0; g < groups && best + 16 + 12 * (g + 1) <= t.size(); ++g) {
            const std::size_t at = best + 16 + 12 * g;
            ranges.emplace_back(big_endian(t, at, 4), big_endian(t, at + 4, 4));
        }
    } else if (best_rank == 1 && best + 14 <= t.size()) {
        const std::size_t segments = big_endian(t, best + 6, 2) / 2;
        const std::size_t ends = best + 14;
        const std::size_t starts = ends + 2 * segments + 2;
        for (std::size_t s = 0; s < segments && starts + 2 * (s + 1) <= t.size(); ++s) {
            const char32_t first = big_endian(t, starts + 2 * s, 2);
            const char32_t last = big_endian(t, ends + 2 * s, 2);
            if (first <= last && first != 0xFFFF) ranges.emplace_back(first, last);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

bool in_ranges(const std::vector<std::pair<char32_t, char32_t>>& ranges, char32_t c) {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(c, U'\U0010FFFF'));
    return after != ranges.begin() && std::prev(after)->second >= c;
}

}  // namespace fok
