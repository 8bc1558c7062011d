// The columns of the table of titles, left to right: each one's header, its
// width and what its cells show. The table's setup, its header row and every
// row are drawn from this one list, and the UI tests find cells through it by
// header, so a column is added, moved or renamed here alone.
#pragma once

#include "utils/duration.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace fok {

// A title's row shows at most this many of its characters.
inline constexpr std::size_t k_title_chars_drawn = 100;

// What one row of the table knows; each column picks what it shows.
struct TableRow {
    std::size_t number;  // as shown: the place in the order, or entries + 1 for the window in front
    std::string_view title;
    Duration shown;  // the title's time as the reading has it
    Duration total;  // the total shown above the table, for a column measured against it
};

struct TableColumn {
    // Fixed width in points at scale 1; k_stretch shares out what the fixed
    // columns leave.
    static constexpr float k_stretch = 0.0f;

    const char* header;
    float width;
    std::string (*cell)(const TableRow& row);
};

std::span<const TableColumn> table_columns();

}  // namespace fok
