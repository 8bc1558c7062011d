// The activity report: a plain UTF-8 text file, "Gesamtzeit: HH:MM:SS" first,
// then one "title: HH:MM:SS" line per table entry in table order, plus the
// current title's line when it has no entry yet.
#pragma once

#include "platform/clock.h"
#include "utils/activity_table.h"
#include "utils/duration.h"

#include <string>

namespace fok {

// The running segment (current title, segment start, paused) is added to the
// current title's line, measured with one reading of `clock`. Yes only when the
// file was created and every byte reached it, closing included. A file that
// cannot be created leaves one line in the crash log.
bool write_report(const ActivityTable& table, const std::string& current_title, Instant segment_start,
                  bool is_paused, Duration total, const std::string& path, Clock& clock);

// "YYYYMMDD_Aktivität.txt" from the local date now.
std::string report_file_name();

}  // namespace fok
