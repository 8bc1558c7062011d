// ActivityTable: accumulated time per window title (byte-exact, case-
// sensitive). Entries are never removed. The times sit in one contiguous
// array so that the per-frame total over 100,000 titles stays cheap; titles
// live in a deque so the index may hold views into them.
#pragma once

#include "utils/duration.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fok {

class ActivityTable {
public:
    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }

    // Entry i, in the table's iteration order (the order titles first came).
    const std::string& title(std::size_t i) const { return titles_[i]; }
    Duration time(std::size_t i) const { return times_[i]; }

    // Index of the title's entry, or npos.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t find(std::string_view title) const {
        const auto it = index_.find(title);
        return it == index_.end() ? npos : it->second;
    }
    // Zero when the title has no entry.
    Duration stored(std::string_view title) const {
        const std::size_t i = find(title);
        return i == npos ? Duration{} : times_[i];
    }

    // Adds to the title's entry, creating it with 0 first; checked addition.
    void credit(const std::string& title, Duration d) {
        std::size_t i = find(title);
        if (i == npos) {
            i = times_.size();
            titles_.push_back(title);
            times_.push_back(Duration{});
            index_.emplace(std::string_view(titles_.back()), i);
        }
        times_[i] = checked_add(times_[i], d);
        sum_ = checked_add(sum_, d);
    }

    // Sum of every entry, kept as entries grow: the total is read every frame
    // (tracking and the table), so it must not cost a pass over 100,000 titles.
    // It overflows exactly when summing the entries would.
    Duration sum() const { return sum_; }

private:
    std::deque<std::string> titles_;
    std::vector<Duration> times_;
    std::unordered_map<std::string_view, std::size_t> index_;
    Duration sum_;
};

}  // namespace fok
