// The activity report on disk: the file the user picked in the save dialog,
// and the report written when the program ends. Both are written whole or
// not at all; an earlier file is never left half-replaced.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "utils/activity_table.h"
#include "utils/duration.h"

#include <optional>
#include <string>

namespace fok {

// "YYYYMMDD_Aktivität.txt" from the local date now.
std::string report_file_name();

// Writes the report to `path`, replacing a file of that name. The running
// segment (current title, segment start, paused) and the total are measured
// with one reading of `clock`, so the total is exactly what the lines hold.
// Yes only when the complete file is in place. A file that cannot be
// created leaves one line in the crash log.
bool write_report(const ActivityTable& table, const std::string& current_title, Instant segment_start, bool is_paused,
                  const std::string& path, Clock& clock);

// A report file a run has made its own.
struct ClaimedReport {
    std::string path;
    std::optional<FileState> state;
};

// A write into the working folder that failed for want of room (or of a
// folder that takes files): no other name is tried there.
struct FolderRefused {
    std::string path;
    FileWriteResult result;
};

// Writes `text` (forced) under the first free name of
// "YYYYMMDD_Aktivität.txt", "… (2).txt", … in the working folder, so that no
// earlier report of the day is replaced. When the working folder will not
// take it (or `working_folder_refused` says it did not), the user's
// documents folder does, with a crash-log line there saying why; only when
// that fails too is it lost, and standard error says so. With `quiet`, a
// failure is not told again.
std::optional<ClaimedReport> write_under_new_name(Disk& disk, const std::string& text, bool quiet = false,
                                                  const FolderRefused* working_folder_refused = nullptr);

// The report text now: its rows, their order and the total from one
// reading of `clock`.
std::string report_text_now(const ActivityTable& table, const std::string& current_title, Instant segment_start,
                            bool is_paused, Clock& clock);

// The report at the end of a run: the first free name of "YYYYMMDD_Aktivität.txt",
// "… (2).txt", … in the working folder, so that no earlier report of the day
// is replaced. When the working folder will not take it, the user's documents
// folder does, with a crash-log line there saying why; only when that fails
// too is it lost, and standard error says so. Never shows anything.
void write_exit_report(const ActivityTable& table, const std::string& current_title, Instant segment_start,
                       bool is_paused, Clock& clock);

}  // namespace fok
