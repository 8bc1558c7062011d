// The crash log "panic_log.txt" in the working directory: one appended line per
// event, the file opened and closed around each line. Also the crash hook that
// writes the "Panik: " line for fatal signals or exceptions, uncaught C++
// exceptions and broken invariants, then lets the crash take its normal course.
#pragma once

#include <string_view>

namespace fok {

inline constexpr const char* k_panic_log_name = "panic_log.txt";

// Appends `line` and "\n" to the crash log. A log that cannot be opened or
// written is ignored: there is nowhere else to report it.
void append_panic_log(std::string_view line);

// The same for a crash log at `log_path` (UTF-8), for the rare line that
// belongs in another folder than the working one.
void append_panic_log_at(const char* log_path, std::string_view line);

// Installs the process-wide crash hook (fatal signals or structured
// exceptions, the terminate handler, the reporter of fatal_error). Call once,
// first thing in main.
void install_crash_hook();

}  // namespace fok
