// The per-frame update and the step without a frame: the entries the shell's
// hooks call. The panels and windows it lays out have headers of their own.
#pragma once

#include "app/activity_app.h"

namespace fok {

// Every frame asks for the next one at most this long after it, input or not.
inline constexpr Duration k_longest_frame_gap = Duration::from_secs(1);

// The whole frame: tracking step, target alert, top bar, main panel, open
// windows, and the request for the next frame within a second.
void frame_update(ActivityApp& app, Gui& gui);

// A wake without a frame, while nobody sees the window: all of the frame
// that does not lay out (tracking, alert, notes, the save dialog's answer,
// the status line's expiry, the timed windows' closing, the kept report and
// the requests for the next wake), in the frame's order. What the user sees
// when the window shows again is what frames would have shown.
void unseen_step(ActivityApp& app, Gui& gui);

}  // namespace fok
