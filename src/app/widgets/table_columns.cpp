// The table's columns, left to right, and how each one writes its cells.
#include "app/widgets/table_columns.h"

#include "utils/utf.h"

namespace fok {
namespace {

// Zero-padded to two digits at least: 01 .. 99, 100.
std::string row_number(std::size_t k) {
    std::string s(k < 10 ? 1 : 0, '0');
    s += std::to_string(k);
    return s;
}

constexpr TableColumn k_columns[] = {
    {.header = "Nr.", .width = 60.0f, .cell = [](const TableRow& r) { return row_number(r.number); }},
    {.header = "Fenster",
     .width = TableColumn::k_stretch,
     .cell = [](const TableRow& r) { return std::string(cut_chars(r.title, k_title_chars_drawn)); }},
    {.header = "Zeit", .width = 80.0f, .cell = [](const TableRow& r) { return format_duration(r.shown); }},
};

}  // namespace

std::span<const TableColumn> table_columns() {
    return k_columns;
}

}  // namespace fok
