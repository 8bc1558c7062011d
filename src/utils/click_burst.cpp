// The burst counter: restart after the window, fire on the last click.
#include "utils/click_burst.h"

namespace fok {

bool count_click(const BurstRule& rule, BurstProgress progress, Instant now) {
    if (!progress.started || duration_between(*progress.started, now) > rule.window) {
        progress.clicks = 0;
        progress.started = now;
    }
    ++progress.clicks;
    if (progress.clicks < rule.clicks) return false;
    progress.clicks = 0;
    progress.started.reset();
    return true;
}

}  // namespace fok
