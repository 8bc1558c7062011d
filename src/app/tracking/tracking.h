// The tracking engine: one step per frame turns the foreground title, the
// input state and the clock into time per title. Draws nothing.
#pragma once

#include <optional>

#include "app/activity_app.h"

namespace fok {

// The foreground title is polled strictly more than this after the last poll.
inline constexpr Duration k_poll_interval = Duration::from_millis(500);

void tracking_step(ActivityApp& app);

// How long until tracking_step polls the window in front again; zero once
// the next step will.
Duration until_next_poll(ActivityApp& app);

// How soon the frame loop must run the next step, sooner than its
// once-a-second frame: by the next poll while the probe has seen a change of
// the window in front that no poll took yet, and after counting resumed (the
// window in front may have changed during the pause, and the old title
// should not get the stretch up to a later frame). None otherwise.
std::optional<Duration> next_step_due(ActivityApp& app);

}  // namespace fok
