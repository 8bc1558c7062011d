// The target time in the main panel: entry row, coloured target line, and the
// alert that plays once when the total passes the target.
#pragma once

#include "app/activity_app.h"

#include <optional>
#include <string_view>

namespace fok {

void target_entry(ActivityApp& app, Gui& gui);
void target_line(const ActivityApp& app);
void check_target_alert(ActivityApp& app, Gui& gui);
// "HH:MM" as a time of day: hours 0-23, minutes 0-59, one or two digits each.
std::optional<Duration> parse_time_of_day(std::string_view text);

}  // namespace fok
