// The activity report's text: "Gesamtzeit: HH:MM:SS" first, then one
// "title: HH:MM:SS" line per table entry in table order, plus the current
// title's line when it has no entry yet. Also the names the exit report takes.
#pragma once

#include "utils/activity_table.h"
#include "utils/duration.h"

#include <ctime>
#include <string>

namespace fok {

// `running` is the current segment (zero while paused); it is added to the
// current title's line.
std::string report_text(const ActivityTable& table, const std::string& current_title, Duration running, Duration total);

// "YYYYMMDD_Aktivität.txt" for the calendar date of `local`.
std::string report_file_name(const std::tm& local);

// The n-th name for a report of the same day: `name` itself for 1, then
// "YYYYMMDD_Aktivität (2).txt", "(3)", … before the extension.
std::string numbered_file_name(const std::string& name, unsigned n);

}  // namespace fok
