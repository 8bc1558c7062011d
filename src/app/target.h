// The target time in the main panel: entry row, coloured target line, and the
// alert that plays once when the total passes the target. The text's format
// is time_of_day.h's.
#pragma once

#include "app/activity_app.h"

namespace fok {

void target_entry(ActivityApp& app, Gui& gui);
void target_line(const ActivityApp& app);
void check_target_alert(ActivityApp& app, Gui& gui);

}  // namespace fok
