// Construction of the application state, the key a probed title is counted
// under, and the status line setter.
#include "app/activity_app.h"

#include "app/widgets/status_line.h"
#include "utils/embedded.h"
#include "utils/utf.h"

namespace fok {

std::string foreground_title_key(ForegroundProbe& probe) {
    const std::optional<std::string> title = probe.foreground_window_title();
    return title ? one_line_title(*title) : std::string(k_unknown_window);
}

// Member initialisers run in declaration order: the probe, then the mouse and
// the keys are read in that order; the clock is read last, three times.
ActivityApp::ActivityApp(const Seams& s)
    : seams(s),
      window_times(),
      current_title(foreground_title_key(s.probe)),
      segment_start(),
      last_poll(),
      last_activity(),
      mouse_snapshot(s.input.read_mouse()),
      keys_snapshot(s.input.read_keys()),
      input_state(s.input),
      surprise_png(embedded::surprise()),
      btc_qr_png(embedded::btc_qr()),
      kept_report(s.disk) {
    segment_start = s.clock.now();
    last_activity = s.clock.now();
    last_poll = s.clock.now();
}

void set_status(ActivityApp& app, std::string message, Gui& gui) {
    // The user sees an answer to their own click at once; a note the program
    // had to say is handed out once, so one cut short comes back after it.
    if (app.status_is_note && app.status_message && app.status_time &&
        gui.time() < *app.status_time + k_status_seconds) {
        app.status_waiting.push_front(std::move(*app.status_message));
    }
    app.status_is_note = false;
    app.status_message = std::move(message);
    app.status_time = gui.time();
    gui.request_repaint();
}

}  // namespace fok
