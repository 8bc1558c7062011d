// The status line's expiry against the GUI clock.
#include "app/status_line.h"

namespace fok {

void expire_status(ActivityApp& app, Gui& gui) {
    if (!app.status_time || gui.time() < *app.status_time + k_status_seconds) return;
    app.status_message.reset();
    app.status_time.reset();
    gui.request_repaint();
}

}  // namespace fok
