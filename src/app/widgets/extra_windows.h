// Content of the windows that open over the main window: About, and the two
// timed ones (surprise picture, dedication message). Where and how long they
// show is the frame's business.
#pragma once

#include "app/activity_app.h"

namespace fok {

void about_body(ActivityApp& app, Gui& gui);
// The timed windows' bodies; true when their "Schließen" was clicked.
bool surprise_body(const ActivityApp& app);
bool dedication_body();

}  // namespace fok
