// Saving the report: through the desktop's save dialog on a worker thread, and
// without asking at exit when the user ticked the check box.
#pragma once

#include "app/activity_app.h"

#include <memory>
#include <string>

namespace fok {

// Starts one dialog worker unless a save is already in progress.
void start_save(ActivityApp& app, Gui& gui);

// Every frame: picks up the worker's answer without blocking, writes the
// report on a path and sets the status line.
void poll_save_result(ActivityApp& app, Gui& gui);

// The exit hook: writes the report into the working directory when
// save_on_exit is set.
void save_at_exit(ActivityApp& app);

// Runs on the worker thread: asks the dialog and sends its answer.
void save_dialog_worker(OneShot<SaveDialogResult>::Sender sender, std::string suggested_name,
                        std::shared_ptr<SaveDialog> dialog);

}  // namespace fok
