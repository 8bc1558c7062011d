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

// Every frame, after the panels: while save_on_exit is set the report is
// kept on disk, so that an end without an exit hook loses seconds, not the
// run; unsetting it removes the run's file.
void keep_report(ActivityApp& app);

// The exit hook: writes the final report when save_on_exit is set, into the
// run's kept file, or under a new name in the working directory; then takes
// an open dialog away, waiting at most k_save_dialog_exit_wait for it to be
// gone, and joins its worker once it is.
void save_at_exit(ActivityApp& app);

// Runs on the worker thread: asks the dialog and sends its answer.
void save_dialog_worker(OneShot<SaveDialogResult>::Sender sender, std::string suggested_name,
                        std::shared_ptr<SaveDialog> dialog);

}  // namespace fok
