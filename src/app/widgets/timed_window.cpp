// Expiry and closing of a timed window.
#include "app/widgets/timed_window.h"

namespace fok {

bool TimedWindow::expire(Instant now) {
    if (!shown_at || duration_between(*shown_at, now) < k_timed_window_life) return false;
    close();
    return true;
}

void TimedWindow::close() {
    shown_at.reset();
    if (picture) picture->reset();  // releases the texture
}

}  // namespace fok
