// Reading (see reading.h): the running segment, the total and the order of
// the rows.
#include "utils/reading.h"

#include <algorithm>
#include <utility>

namespace fok {

Reading::Reading(const ActivityTable& table, std::string current_title, Instant segment_start, bool is_paused,
                 Instant now)
    : table_(table),
      current_title_(std::move(current_title)),
      current_(table.find(current_title_)),
      running_(running_at(segment_start, is_paused, now)),
      total_(total_at(table, segment_start, is_paused, now)) {}

std::vector<Reading::Row> Reading::first_rows(std::size_t n) const {
    std::vector<Row> rows;
    rows.reserve(size());
    for (std::size_t i = 0; i < table_.size(); ++i) rows.push_back(Row{table_.time(i), i});
    if (current_ == ActivityTable::npos) {
        rows.push_back(Row{running_, table_.size()});
    } else {
        rows[current_].shown = shown(current_);
    }
    // Time descending, then index ascending: a total order, so that the first
    // n of it are exactly the first n a stable sort by time would give.
    const auto before = [](const Row& a, const Row& b) {
        return a.shown != b.shown ? a.shown > b.shown : a.index < b.index;
    };
    if (n >= rows.size()) {
        std::sort(rows.begin(), rows.end(), before);
        return rows;
    }
    const auto middle = rows.begin() + static_cast<std::ptrdiff_t>(n);
    std::partial_sort(rows.begin(), middle, rows.end(), before);
    rows.erase(middle, rows.end());
    return rows;
}

}  // namespace fok
