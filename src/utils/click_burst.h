// Hidden gestures: so many clicks on one button within so long of the first.
// Counts clicks and says which one completes a burst; knows nothing of buttons
// or of what a burst opens.
#pragma once

#include "utils/duration.h"

#include <cstdint>
#include <optional>

namespace fok {

// How many clicks, all within how long of the first, make a burst.
struct BurstRule {
    Duration window;
    std::uint32_t clicks;
};

// A burst under way, kept by whoever owns the button: the clicks counted so
// far and when the first of them came (none before it and after a burst).
struct BurstProgress {
    std::uint32_t& clicks;
    std::optional<Instant>& started;
};

// Counts a click at `now`. A click later than `rule.window` after the first
// counts as the first of a new burst. True when this click completes the
// burst; counting then starts from nothing.
bool count_click(const BurstRule& rule, BurstProgress progress, Instant now);

}  // namespace fok
