// Invariants that must never break (a duration overflow): the place is
// reported through whatever the crash hook installed, then the program
// aborts. Knows nothing of files or signals itself.
#pragma once

#include <source_location>
#include <string_view>

namespace fok {

// Writes what is known of the place; called once, just before the abort.
using FatalErrorReporter = void (*)(const std::source_location& where) noexcept;

// The crash hook installs its reporter here; none: the abort alone.
void set_fatal_error_reporter(FatalErrorReporter reporter);

// `what` stays out of every log, as any crash payload does.
[[noreturn]] void fatal_error(std::string_view what, std::source_location where = std::source_location::current());

}  // namespace fok
