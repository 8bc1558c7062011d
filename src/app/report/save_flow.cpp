// The save flow: one dialog worker per click, its answer picked up by the
// frame without blocking, and the report written at exit when asked for.
#include "app/report/save_flow.h"

#include "app/report/report_file.h"
#include "platform/thread.h"
#include "utils/report.h"
#include "utils/utf.h"

#include <system_error>
#include <thread>
#include <utility>

namespace fok {
namespace {

// One sentence for every way the dialog did not come to an answer, so that
// the user never takes it for their own cancel. `reason` is the dialog's own
// phrase: the program and its first error line, the signal that ended it, the
// failing call on Windows, what to install.
std::string dialog_failed_message(const std::string& reason) {
    std::string text = "Der Speichern-Dialog konnte nicht geöffnet werden";
    if (reason.empty()) return text + ".";
    text += ": " + reason;
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') text += '.';
    return text;
}

}  // namespace

void start_save(ActivityApp& app, Gui& gui) {
    if (app.pending_save) return;
    std::string name = report_file_name();
    auto [sender, receiver] = OneShot<SaveDialogResult>::make();
    // The last worker has sent its answer; only its thread's end is left.
    app.save_worker.join();
    try {
        // The worker gets copies only: the app may be gone before it ends.
        app.save_worker.hold(
            start_thread(save_dialog_worker, std::move(sender), std::move(name), app.seams.save_dialog));
    } catch (const std::system_error&) {
        set_status(app, "Speichern nicht möglich: der Speicherdialog konnte nicht gestartet werden.", gui);
        return;
    }
    app.pending_save.emplace(std::move(receiver));
}

void save_dialog_worker(OneShot<SaveDialogResult>::Sender sender, std::string suggested_name,
                        std::shared_ptr<SaveDialog> dialog) {
    SaveDialogResult result;
    if (dialog) {
        result = dialog->ask(suggested_name, sender.cancellation());
    } else {
        result.kind = SaveDialogResult::Kind::unavailable;
        result.reason = "kein Speicherdialog vorhanden";
    }
    // A receiver gone at exit drops the answer; nothing else is touched here.
    sender.send(std::move(result));
}

void poll_save_result(ActivityApp& app, Gui& gui) {
    if (!app.pending_save) return;
    std::optional<SaveDialogResult> result = app.pending_save->try_receive();
    if (!result) return;

    switch (result->kind) {
        case SaveDialogResult::Kind::cancelled:
            set_status(app, "Speichern abgebrochen.", gui);
            break;
        case SaveDialogResult::Kind::unavailable:
        case SaveDialogResult::Kind::failed:
            // Not a cancel: the user did not say no, and may never have seen
            // a dialog at all.
            set_status(app, dialog_failed_message(result->reason), gui);
            break;
        case SaveDialogResult::Kind::picked: {
            // Built now, so the time counted while the dialog was open is in it.
            const bool ok = write_report(app.window_times, app.current_title, app.segment_start, app.is_paused,
                                         result->path, app.seams.clock);
            if (ok) {
                // File systems allow names that are not UTF-8; the status
                // line shows them with U+FFFD for each broken sequence.
                set_status(app, "Erfolgreich gespeichert unter: " + utf8_for_display(result->path), gui);
            } else {
                set_status(app, "Fehler beim Speichern der Datei.", gui);
            }
            break;
        }
    }
    app.pending_save.reset();
    gui.request_repaint();
}

namespace {

KeptReport::Text report_text_of(ActivityApp& app) {
    return [&app] {
        return report_text_now(app.window_times, app.current_title, app.segment_start, app.is_paused, app.seams.clock);
    };
}

}  // namespace

void keep_report(ActivityApp& app) {
    app.kept_report.update(app.save_on_exit, app.seams.clock.now(), report_text_of(app));
}

void save_at_exit(ActivityApp& app) {
    if (app.save_on_exit) {
        // The window is closing: nothing can be shown, so the writer says
        // where the report went, or why not, in the crash log and on
        // standard error.
        app.kept_report.finish(report_text_of(app));
    }
    bool worker_done = true;
    if (app.pending_save) {
        // Its answer is not wanted any more. The dialog is taken away, and
        // one that does not go when asked is ended by force: waiting for
        // that keeps it from outliving the program, which would take the
        // worker down before it got that far.
        worker_done = app.pending_save->give_up_and_wait(k_save_dialog_exit_wait);
        app.pending_save.reset();
    }
    // A worker that has finished is joined, so that the program's end never
    // meets it halfway out of the dialog; one still inside is left to the
    // end, which then must not unload what it runs in
    // (save_dialog_holds_process).
    if (worker_done) {
        app.save_worker.join();
    } else {
        app.save_worker.let_go();
    }
}

}  // namespace fok
