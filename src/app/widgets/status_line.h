// How long the status line shows a message, and the order of the messages
// that come while one is showing. A message is shown for k_status_seconds by
// the GUI clock from when it took the line. What the user's own action
// answers replaces the line at once (set_status, activity_app.h); what the
// program has to say on its own (a failed tone, a report that had to move, a
// probe's note) is said only once, so it waits here until the message before
// it has had its time. Decides only; the top bar draws the line.
#pragma once

#include "app/activity_app.h"

#include <cstddef>
#include <optional>
#include <string>

namespace fok {

inline constexpr double k_status_seconds = 5.0;
// Notes waiting at most; beyond it the oldest waiting one is dropped, so a
// source that keeps talking cannot grow the queue without end. Each distinct
// note waits once, so real runs stay far below it.
inline constexpr std::size_t k_status_waiting_limit = 8;

// A note from the program itself: takes the line at once when it is free,
// waits its turn otherwise. One already showing or waiting is not queued again.
void queue_status(ActivityApp& app, std::string note, Gui& gui);

// Removes the message once it has shown for k_status_seconds and gives the
// line to the next waiting note, asking for a repaint so that the change
// shows then, not with the next input.
void expire_status(ActivityApp& app, Gui& gui);

// GUI seconds until the shown message is due to go, or none without one: the
// frame asks for a repaint then, so a waiting note gets its turn on time.
std::optional<double> status_due_in(const ActivityApp& app, const Gui& gui);

}  // namespace fok
