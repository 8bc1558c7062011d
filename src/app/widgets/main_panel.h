// The central panel below the top bar: heading, check box, pause notice,
// target row, total and the table of titles. The target row is target.h's.
#pragma once

#include "app/activity_app.h"
#include "utils/reading.h"

namespace fok {

// Main panel body (heading, check box, pause notice, target, total, table).
void main_panel(ActivityApp& app, Gui& gui);
void pause_notice(const ActivityApp& app);
// The rows as `reading` has them: its first max_rows, then the window in
// front when it is not among them.
void window_table(const ActivityApp& app, const Reading& reading);

}  // namespace fok
