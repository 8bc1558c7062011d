// The top bar (save, settings, about, status line) and the settings window's
// content. How bursts are counted is click_burst.h's; which ones the bar's
// buttons hide is said here.
#pragma once

#include "app/activity_app.h"
#include "utils/click_burst.h"

#include <cstdint>

namespace fok {

// Ten clicks on "Einstellungen" within 5 s open the surprise; five on "?"
// within 2 s open the dedication.
inline constexpr BurstRule k_settings_burst{Duration::from_secs(5), 10};
inline constexpr BurstRule k_about_burst{Duration::from_secs(2), 5};
// The settings' inactivity limit, in whole seconds, from this to that.
inline constexpr std::uint32_t k_limit_min = 10;
inline constexpr std::uint32_t k_limit_max = 300;

void top_bar(ActivityApp& app, Gui& gui);
void settings_body(ActivityApp& app);

}  // namespace fok
