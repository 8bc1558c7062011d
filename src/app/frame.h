// The per-frame update: the one entry the shell's hook calls. The panels and
// windows it lays out have headers of their own.
#pragma once

#include "app/activity_app.h"

namespace fok {

// The whole frame: tracking step, target alert, top bar, main panel, open
// windows, and the request for the next frame within a second.
void frame_update(ActivityApp& app, Gui& gui);

}  // namespace fok
