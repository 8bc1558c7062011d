// The target time in the main panel: entry row, coloured target line, and the
// alert that plays once when the total passes the target. The text's format
// is time_of_day.h's.
#pragma once

#include "app/activity_app.h"

namespace fok {

// What Enter in the field does with `target_input`: a valid time other than
// 00:00 becomes the target and re-arms the alert; anything else is refused
// with a message and leaves the earlier target in force.
void commit_target(ActivityApp& app, Gui& gui);
// "Reset": no target, the field back to "00:00".
void reset_target(ActivityApp& app, Gui& gui);

// The entry row: the field and "Reset", forwarding to the two above.
void target_entry(ActivityApp& app, Gui& gui);
void target_line(const ActivityApp& app);
void check_target_alert(ActivityApp& app, Gui& gui);

}  // namespace fok
