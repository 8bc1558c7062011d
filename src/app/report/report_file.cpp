// Writing the report through the whole-file seam, and where the exit report
// goes when the working folder refuses it.
#include "app/report/report_file.h"

#include "platform/crash_log.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "platform/user_folders.h"
#include "utils/paths.h"
#include "utils/reading.h"
#include "utils/report.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

namespace fok {
namespace {

// How many reports of one day one folder takes before the exit save gives up
// there; a folder with that many is not one to keep adding to.
constexpr unsigned k_max_report_number = 1000;

struct Attempt {
    FileWriteResult result;
    std::string path;
};

// The first free numbered name in `folder`.
Attempt write_under_free_name(Disk& disk, const std::string& folder, const std::string& name, const std::string& text) {
    Attempt attempt;
    for (unsigned n = 1; n <= k_max_report_number; ++n) {
        attempt.path = path_in(folder, numbered_file_name(name, n));
        attempt.result = write_whole_file(disk, attempt.path, text, Placement::only_if_free);
        if (attempt.result.kind != FileWriteResult::Kind::name_taken) return attempt;
    }
    attempt.result.kind = FileWriteResult::Kind::create_failed;
    attempt.result.error = "kein freier Name mehr (" + std::to_string(k_max_report_number) + " Berichte)";
    return attempt;
}

std::string failure_line(const Attempt& a) {
    const char* what = a.result.kind == FileWriteResult::Kind::write_failed ? "Fehler beim Schreiben der Datei "
                                                                            : "Fehler beim Erstellen der Datei ";
    return what + a.path + ": " + a.result.error;
}

}  // namespace

std::string report_text_now(const ActivityTable& table, const std::string& current_title, Instant segment_start,
                            bool is_paused, Clock& clock) {
    // One clock reading for the whole report: the running segment is the
    // same wherever it shows, and the total is exactly what the lines hold.
    return report_text(Reading(table, current_title, segment_start, is_paused, clock.now()));
}

std::string report_file_name() {
    const std::tm local = local_time_now();
    char date[16];
    const std::size_t n = std::strftime(date, sizeof date, "%Y%m%d", &local);
    return std::string(date, n) + "_Aktivität.txt";
}

bool write_report(const ActivityTable& table, const std::string& current_title, Instant segment_start, bool is_paused,
                  const std::string& path, Clock& clock) {
    const std::string text = report_text_now(table, current_title, segment_start, is_paused, clock);
    const FileWriteResult result = write_whole_file(path, text, Placement::replace);
    // A file that will not be replaced could not be made under its name
    // either, as far as the user is concerned.
    if (result.kind == FileWriteResult::Kind::create_failed || result.kind == FileWriteResult::Kind::refused) {
        append_panic_log("Fehler beim Erstellen der Datei " + path + ": " + result.error);
    }
    return result.ok();
}

std::optional<ClaimedReport> write_under_new_name(Disk& disk, const std::string& text, bool quiet,
                                                  const FolderRefused* working_folder_refused) {
    const std::string name = report_file_name();

    Attempt here;
    if (working_folder_refused) {
        here = Attempt{working_folder_refused->result, working_folder_refused->path};
    } else {
        here = write_under_free_name(disk, ".", name, text);
        if (here.result.ok()) return ClaimedReport{here.path, here.result.state};
    }
    // Read-only, deleted or full: the line may not get in either, but where
    // it does it tells the user where to look.
    if (!quiet) append_panic_log(failure_line(here));

    const std::optional<std::string> documents = documents_folder();
    if (documents) {
        const Attempt moved = write_under_free_name(disk, *documents, name, text);
        if (moved.result.ok()) {
            const std::string from = working_folder().value_or("(gelöscht)");
            append_panic_log_at(path_in(*documents, k_panic_log_name).c_str(),
                                "Bericht nach " + moved.path + " geschrieben, weil der Arbeitsordner " + from +
                                    " ihn nicht aufnahm: " + here.result.error);
            return ClaimedReport{moved.path, moved.result.state};
        }
        if (!quiet) {
            std::fprintf(stderr, "Fokulator: Bericht nicht gespeichert: %s; %s\n", failure_line(here).c_str(),
                         failure_line(moved).c_str());
        }
        return std::nullopt;
    }
    if (!quiet) {
        std::fprintf(stderr, "Fokulator: Bericht nicht gespeichert: %s; kein Dokumente-Ordner gefunden\n",
                     failure_line(here).c_str());
    }
    return std::nullopt;
}

void write_exit_report(const ActivityTable& table, const std::string& current_title, Instant segment_start,
                       bool is_paused, Clock& clock) {
    write_under_new_name(system_disk(), report_text_now(table, current_title, segment_start, is_paused, clock));
}

}  // namespace fok
