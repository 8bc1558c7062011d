// The per-frame update: the one entry the shell's hook calls. The panels and
// windows it lays out have headers of their own.
#pragma once

#include "app/activity_app.h"

namespace fok {

// Every frame asks for the next one at most this long after it, input or not.
inline constexpr Duration k_longest_frame_gap = Duration::from_secs(1);

// The whole frame: tracking step, target alert, top bar, main panel, open
// windows, and the request for the next frame within a second.
void frame_update(ActivityApp& app, Gui& gui);

}  // namespace fok
