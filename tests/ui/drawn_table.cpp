// Reads the drawn table back by the headers of the program's list of columns.
#include "ui/drawn_table.h"

#include "app/widgets/table_columns.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fok::test {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

std::vector<std::string> column_headers() {
    std::vector<std::string> out;
    for (const TableColumn& column : table_columns()) out.emplace_back(column.header);
    return out;
}

}  // namespace

DrawnTable::DrawnTable(const UiTrace& drawn) {
    const std::vector<std::string> names = column_headers();
    const std::vector<TraceItem>& items = drawn.items;
    const std::size_t n = names.size();
    // The header row: the headers in their order, one after the other in one
    // window (the table's scroll area).
    std::size_t first = items.size();
    for (std::size_t i = 0; i + n <= items.size() && first == items.size(); ++i) {
        bool match = true;
        for (std::size_t c = 0; c < n && match; ++c) {
            match = items[i + c].text == names[c] && items[i + c].window == items[i].window;
        }
        if (match) first = i;
    }
    if (first == items.size()) {
        ADD_FAILURE() << "no table drawn: no header row " << joined(names);
        return;
    }
    for (std::size_t c = 0; c < n; ++c) headers_.push_back(&items[first + c]);
    const std::string& window = items[first].window;

    // Then the rows, one cell per column, up to the end of the scroll area.
    std::size_t i = first + n;
    while (i < items.size() && items[i].window == window) {
        std::vector<const TraceItem*> row;
        for (; row.size() < n && i < items.size() && items[i].window == window; ++i) row.push_back(&items[i]);
        if (row.size() < n) {
            ADD_FAILURE() << "row " << rows_.size() + 1 << " of the table has " << row.size() << " cells for the " << n
                          << " columns " << joined(names);
            rows_.clear();
            return;
        }
        for (std::size_t c = 0; c < n; ++c) {
            const TraceItem& cell = *row[c];
            const bool on_the_line = std::fabs(cell.min.y - row[0]->min.y) < 0.5f;
            const bool under_its_header =
                cell.min.x >= headers_[c]->min.x - 0.5f && (c + 1 == n || cell.min.x < headers_[c + 1]->min.x - 0.5f);
            if (!on_the_line || !under_its_header) {
                ADD_FAILURE() << "row " << rows_.size() + 1 << ": \"" << cell.text << "\" is not under \"" << names[c]
                              << "\" on the row's line (at " << cell.min.x << ", " << cell.min.y << "; the header at "
                              << headers_[c]->min.x << ", the row at " << row[0]->min.y << ")";
                rows_.clear();
                return;
            }
        }
        rows_.push_back(std::move(row));
    }
}

std::optional<std::size_t> DrawnTable::index_of(std::string_view column) const {
    const std::vector<std::string> names = column_headers();
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (names[c] == column) return c;
    }
    ADD_FAILURE() << "the table has no column \"" << column << "\", only " << joined(names);
    return std::nullopt;
}

const TraceItem* DrawnTable::cell(std::size_t row, std::string_view column) const {
    const auto c = index_of(column);
    if (!c || row >= rows_.size()) return nullptr;
    return rows_[row][*c];
}

std::vector<const TraceItem*> DrawnTable::cells(std::string_view column) const {
    std::vector<const TraceItem*> out;
    const auto c = index_of(column);
    if (!c) return out;
    for (const auto& row : rows_) out.push_back(row[*c]);
    return out;
}

std::vector<std::string> DrawnTable::texts(std::string_view column) const {
    std::vector<std::string> out;
    for (const TraceItem* item : cells(column)) out.push_back(item->text);
    return out;
}

std::optional<std::size_t> DrawnTable::row_showing(std::string_view column, std::string_view text) const {
    const auto c = index_of(column);
    if (!c) return std::nullopt;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r][*c]->text == text) return r;
    }
    return std::nullopt;
}

const TraceItem* DrawnTable::header(std::string_view column) const {
    const auto c = index_of(column);
    return c && *c < headers_.size() ? headers_[*c] : nullptr;
}

const TraceItem* DrawnTable::header_after(std::string_view column) const {
    const auto c = index_of(column);
    return c && *c + 1 < headers_.size() ? headers_[*c + 1] : nullptr;
}

}  // namespace fok::test
