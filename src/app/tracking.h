// The tracking engine: one step per frame turns the foreground title, the
// input state and the clock into time per title. Draws nothing.
#pragma once

#include "app/activity_app.h"

namespace fok {

void tracking_step(ActivityApp& app);

// How long until tracking_step polls the window in front again; zero once
// the next step will.
Duration until_next_poll(ActivityApp& app);

}  // namespace fok
