// What a reader sees at one instant: one row per title, the window in front
// among them with its running segment (a row of its own before its first
// credit), in the one order every reader shows, largest first; and the total
// of exactly those rows. The table, the total line, the tracking step's total
// and the report all read through this, so their numbers and their order
// always agree.
#pragma once

#include "utils/activity_table.h"
#include "utils/duration.h"

#include <cstddef>
#include <string>
#include <vector>

namespace fok {

class Reading {
public:
    // One row: the time shown, and whose: an entry's index, or the table's
    // size for the window in front before its first credit.
    struct Row {
        Duration shown;
        std::size_t index;
    };

    // `now` is the one clock reading everything is measured at.
    Reading(const ActivityTable& table, std::string current_title, Instant segment_start, bool is_paused, Instant now);
    // The rows refer into the table: it must outlive the reading.
    Reading(ActivityTable&&, std::string, Instant, bool, Instant) = delete;

    // Every entry, and the window in front when it has none yet.
    std::size_t size() const { return table_.size() + (current_ == ActivityTable::npos ? 1 : 0); }

    // The first `n` rows (all when there are fewer), largest first. Equal
    // times keep the table's order, and the window in front without an entry
    // comes after the entries it ties with, as it came after them all. Only
    // these n are put in order: a frame over 100,000 titles sorts only what
    // it shows.
    std::vector<Row> first_rows(std::size_t n) const;
    // Every row, in that order.
    std::vector<Row> rows() const { return first_rows(size()); }

    const std::string& title(const Row& row) const {
        return row.index < table_.size() ? table_.title(row.index) : current_title_;
    }
    bool is_current(const Row& row) const {
        return row.index == (current_ == ActivityTable::npos ? table_.size() : current_);
    }

    // Entry i of the table as shown.
    Duration shown(std::size_t i) const {
        return i == current_ ? checked_add(table_.time(i), running_) : table_.time(i);
    }
    // The window in front: its entry's time, or its running segment alone.
    Duration current_shown() const { return current_ == ActivityTable::npos ? running_ : shown(current_); }
    // The running segment: zero while paused.
    Duration running() const { return running_; }
    // The sum of every row as shown: every entry as stored plus the running
    // segment.
    Duration total() const { return total_; }

    // What total() of a reading of these would be, without finding the
    // window in front among the titles: the tracking step's total, every step.
    static Duration total_at(const ActivityTable& table, Instant segment_start, bool is_paused, Instant now) {
        return checked_add(table.sum(), running_at(segment_start, is_paused, now));
    }

private:
    static Duration running_at(Instant segment_start, bool is_paused, Instant now) {
        return is_paused ? Duration{} : duration_between(segment_start, now);
    }

    const ActivityTable& table_;
    std::string current_title_;
    std::size_t current_;
    Duration running_;
    Duration total_;
};

}  // namespace fok
