// The status line's expiry against the GUI clock and its queue of notes.
#include "app/widgets/status_line.h"

#include <algorithm>
#include <utility>

namespace fok {

namespace {

void show_note(ActivityApp& app, std::string note, Gui& gui) {
    app.status_message = std::move(note);
    app.status_time = gui.time();
    app.status_is_note = true;
    gui.request_repaint();
}

}  // namespace

void queue_status(ActivityApp& app, std::string note, Gui& gui) {
    // A message whose time is up holds nothing, even before the top bar has
    // taken it away; notes waiting already come first.
    expire_status(app, gui);
    if (!app.status_message) {
        show_note(app, std::move(note), gui);
        return;
    }
    if (app.status_message == note ||
        std::find(app.status_waiting.begin(), app.status_waiting.end(), note) != app.status_waiting.end()) {
        return;
    }
    if (app.status_waiting.size() >= k_status_waiting_limit) app.status_waiting.pop_front();
    app.status_waiting.push_back(std::move(note));
}

void expire_status(ActivityApp& app, Gui& gui) {
    if (!app.status_time || gui.time() < *app.status_time + k_status_seconds) return;
    if (!app.status_waiting.empty()) {
        std::string next = std::move(app.status_waiting.front());
        app.status_waiting.pop_front();
        show_note(app, std::move(next), gui);
        return;
    }
    app.status_message.reset();
    app.status_time.reset();
    app.status_is_note = false;
    gui.request_repaint();
}

std::optional<double> status_due_in(const ActivityApp& app, const Gui& gui) {
    if (!app.status_time) return std::nullopt;
    return std::max(0.0, *app.status_time + k_status_seconds - gui.time());
}

}  // namespace fok
