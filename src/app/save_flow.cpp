// The save flow: one dialog worker per click, its answer picked up by the
// frame without blocking, and the report written at exit when asked for.
#include "app/save_flow.h"

#include "utils/report.h"

#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>

namespace fok {
namespace {

// Some file systems allow names that are not UTF-8; the status line shows
// them with U+FFFD in place of each broken sequence.
std::string display_text(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        char32_t min = 0;
        if (b < 0x80) {
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        }
        bool valid = len > 0 && i + len <= bytes.size();
        char32_t cp = 0;
        if (valid) {
            cp = len == 1 ? b : (b & (0x7F >> len));
            for (std::size_t k = 1; k < len; ++k) {
                const auto c = static_cast<unsigned char>(bytes[i + k]);
                if ((c & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        if (valid && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

// `reason` is the dialog's own German phrase: what to install on Linux, the
// failing call on Windows.
std::string unavailable_message(const std::string& reason) {
    if (reason.empty()) return "Kein Speicherdialog verfügbar.";
    return "Kein Speicherdialog verfügbar: " + reason + ".";
}

}  // namespace

void start_save(ActivityApp& app, Gui& gui) {
    if (app.pending_save) return;
    std::string name = report_file_name();
    auto [sender, receiver] = OneShot<SaveDialogResult>::make();
    try {
        // The worker gets copies only: the app may be gone before it ends.
        std::thread(save_dialog_worker, std::move(sender), std::move(name), app.seams.save_dialog).detach();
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
            // Not a cancel: the user never saw a dialog and should know why.
            set_status(app, unavailable_message(result->path), gui);
            break;
        case SaveDialogResult::Kind::picked: {
            // Built now, so the time counted while the dialog was open is in it.
            const bool ok = write_report(app.window_times, app.current_title, app.segment_start, app.is_paused,
                                         app.total_time, result->path, app.seams.clock);
            if (ok) {
                set_status(app, "Erfolgreich gespeichert unter: " + display_text(result->path), gui);
            } else {
                set_status(app, "Fehler beim Speichern der Datei.", gui);
            }
            break;
        }
    }
    app.pending_save.reset();
    gui.request_repaint();
}

void save_at_exit(ActivityApp& app) {
    if (!app.save_on_exit) return;
    // The window is closing: a failure has nowhere to show but the crash log,
    // which the writer fills itself.
    write_report(app.window_times, app.current_title, app.segment_start, app.is_paused, app.total_time,
                 report_file_name(), app.seams.clock);
}

}  // namespace fok
