// tracking_step: poll the foreground title at most every 500 ms, credit
// finished segments, pause when idle past the limit, resume on input, and
// take the total afresh from a reading.
#include "app/tracking/tracking.h"

#include "utils/reading.h"

namespace fok {

Duration until_next_poll(ActivityApp& app) {
    // Strictly more than the interval: one nanosecond past it.
    return duration_between(app.seams.clock.now(),
                            app.last_poll + checked_add(k_poll_interval, Duration::from_nanos(1)));
}

std::optional<Duration> next_step_due(ActivityApp& app) {
    if (app.resumed_since_poll || app.seams.probe.change_pending()) return until_next_poll(app);
    return std::nullopt;
}

void tracking_step(ActivityApp& app) {
    Clock& clock = app.seams.clock;

    // 1. Input reading: mouse first, then keys.
    MouseState mouse = app.input_state.read_mouse();
    KeyList keys = app.input_state.read_keys();

    // 2. Foreground poll, strictly more than 500 ms after the last one.
    if (duration_between(app.last_poll, clock.now()) > k_poll_interval) {
        app.resumed_since_poll = false;
        std::string title = foreground_title_key(app.seams.probe);
        if (title == app.current_title || app.is_paused) {
            app.last_poll = clock.now();
        } else {
            app.window_times.credit(app.current_title, duration_between(app.segment_start, clock.now()));
            app.current_title = std::move(title);
            app.segment_start = clock.now();
            app.last_poll = clock.now();
        }
    }

    // 3. Activity is a change of the input state.
    const bool activity = mouse != app.mouse_snapshot || keys != app.keys_snapshot;

    // 4. Inactivity check.
    if (!app.is_paused && duration_between(app.last_activity, clock.now()) > app.inactivity_limit) {
        app.window_times.credit(app.current_title, duration_between(app.segment_start, clock.now()));
        app.is_paused = true;
        app.segment_start = clock.now();
    }

    // 5. Activity handling.
    if (activity) {
        if (app.is_paused) {
            app.is_paused = false;
            app.segment_start = clock.now();
            app.resumed_since_poll = true;
        }
        app.last_activity = clock.now();
        app.mouse_snapshot = std::move(mouse);
        app.keys_snapshot = std::move(keys);
    }

    // 6. Total, never carried over, by the rule the table and the report
    // show it.
    app.total_time = Reading::total_at(app.window_times, app.segment_start, app.is_paused, clock.now());
}

}  // namespace fok
