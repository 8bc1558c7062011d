// Content of the windows that open over the main window: About, and the two
// timed ones (surprise picture, dedication message). Where and how long they
// show is the frame's business.
#pragma once

#include "app/activity_app.h"

namespace fok {

void about_body(ActivityApp& app, Gui& gui);
void surprise_body(const ActivityApp& app, bool& close_requested);
void dedication_body(bool& close_requested);

}  // namespace fok
