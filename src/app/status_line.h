// How long the status line shows a message: 5 s by the GUI clock from when it
// was set. Decides only; set_status (activity_app.h) sets a message and the
// top bar draws it.
#pragma once

#include "app/activity_app.h"

namespace fok {

inline constexpr double k_status_seconds = 5.0;

// Removes the message once it has shown for k_status_seconds, and asks for a
// repaint so that it leaves the screen then, not with the next input.
void expire_status(ActivityApp& app, Gui& gui);

}  // namespace fok
