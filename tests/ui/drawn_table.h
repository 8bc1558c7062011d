// The table of titles as the last frame drew it, read by column header: the
// headers come from the program's own list of columns, so a test asks for
// "Zeit" and gets the time whatever columns stand beside it. Holds pointers
// into the trace: read it again after each frame.
#pragma once

#include "app/look/ui_trace.h"
#include "ui/harness.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fok::test {

class DrawnTable {
public:
    // Fails the test when no header row was drawn, or when a row's cells do
    // not stand one under each header on one line.
    explicit DrawnTable(const UiTrace& drawn);
    explicit DrawnTable(const UiHarness& ui) : DrawnTable(ui.drawn()) {}

    // Body rows, the extra row for the window in front included.
    std::size_t rows() const { return rows_.size(); }
    // The cell of body row `row` (0: the top one) under this header; null
    // (and the test fails when the header is not one of the table's).
    const TraceItem* cell(std::size_t row, std::string_view column) const;
    // The cells under this header, top to bottom.
    std::vector<const TraceItem*> cells(std::string_view column) const;
    std::vector<std::string> texts(std::string_view column) const;
    // The top row whose cell under `column` shows `text`.
    std::optional<std::size_t> row_showing(std::string_view column, std::string_view text) const;
    const TraceItem* header(std::string_view column) const;
    // The header right of this one; null for the rightmost column.
    const TraceItem* header_after(std::string_view column) const;

private:
    std::optional<std::size_t> index_of(std::string_view column) const;

    std::vector<const TraceItem*> headers_;
    std::vector<std::vector<const TraceItem*>> rows_;
};

}  // namespace fok::test
