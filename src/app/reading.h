// What a reader sees at one instant: every title's time (the window in front
// with its running segment), that window's own time when it has no entry
// yet, and the total of exactly those. The table, the total line and the
// report all read through this, so their numbers always agree.
#pragma once

#include "platform/clock.h"
#include "utils/activity_table.h"
#include "utils/duration.h"

#include <cstddef>
#include <string>

namespace fok {

class Reading {
public:
    // `now` is the one clock reading everything is measured at.
    Reading(const ActivityTable& table, const std::string& current_title, Instant segment_start, bool is_paused,
            Instant now);

    // Entry i of the table as shown.
    Duration shown(std::size_t i) const {
        return i == current_ ? checked_add(table_.time(i), running_) : table_.time(i);
    }
    // The window in front: its entry's time, or its running segment alone.
    Duration current_shown() const { return current_ == ActivityTable::npos ? running_ : shown(current_); }
    // Index of the current title's entry, or ActivityTable::npos.
    std::size_t current_index() const { return current_; }
    // The running segment: zero while paused.
    Duration running() const { return running_; }
    // Every entry as stored plus the running segment.
    Duration total() const { return total_; }

private:
    const ActivityTable& table_;
    std::size_t current_;
    Duration running_;
    Duration total_;
};

}  // namespace fok
