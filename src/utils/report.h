// The activity report's text: "Gesamtzeit: HH:MM:SS" first, then one
// "title: HH:MM:SS" line per row of a reading, in its order (largest first,
// as the table shows them). Also the numbered names of the reports of a day.
#pragma once

#include "utils/reading.h"

#include <string>

namespace fok {

// The total and the rows exactly as `reading` has them: the text decides
// nothing of its own.
std::string report_text(const Reading& reading);

// The n-th name for a report of the same day: `name` itself for 1, then
// "YYYYMMDD_Aktivität (2).txt", "(3)", … before the extension.
std::string numbered_file_name(const std::string& name, unsigned n);

}  // namespace fok
