// The per-frame update and the panels and windows it lays out.
#pragma once

#include "app/activity_app.h"

#include <optional>
#include <string>
#include <string_view>

namespace fok {

// The whole frame: tracking step, target alert, top bar, main panel, open
// windows, and the request for the next frame within a second.
void frame_update(ActivityApp& app, Gui& gui);

// Main panel body (heading, check box, pause notice, target, total, table).
void main_panel(ActivityApp& app, Gui& gui);
void pause_notice(const ActivityApp& app);
void window_table(const ActivityApp& app);

// Target entry row, target line and the alert rule.
void target_entry(ActivityApp& app, Gui& gui);
void target_line(const ActivityApp& app);
void check_target_alert(ActivityApp& app, Gui& gui);
// "HH:MM" as a time of day: hours 0-23, minutes 0-59, one or two digits each.
std::optional<Duration> parse_time_of_day(std::string_view text);

// Top bar (buttons, click bursts, save poll, status line) and settings.
void top_bar(ActivityApp& app, Gui& gui);
void settings_body(ActivityApp& app);

// Extra windows.
void about_body(ActivityApp& app, Gui& gui);
void surprise_body(const ActivityApp& app, bool& close_requested);
void dedication_body(bool& close_requested);

// The first `n` characters (Unicode scalar values) of valid UTF-8.
std::string_view cut_chars(std::string_view text, std::size_t n);

}  // namespace fok
