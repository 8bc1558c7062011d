// The top bar (save, settings, about, status line) and the settings window's
// content. The bursts' and the status line's rules live in their own headers.
#pragma once

#include "app/activity_app.h"

namespace fok {

void top_bar(ActivityApp& app, Gui& gui);
void settings_body(ActivityApp& app);

}  // namespace fok
