// Invariants that must never break (a duration overflow): the place is
// reported through whatever the crash hook installed, then the program
// aborts. Knows nothing of files or signals itself.
#pragma once

#include <string_view>
#include <version>
#ifdef __cpp_lib_source_location
#include <source_location>
#endif

namespace fok {

#ifdef __cpp_lib_source_location
using SourcePlace = std::source_location;
#else
// The same answers from the compiler's own builtins, for a standard library
// whose source_location this compiler cannot build (GCC 12's with clang 14,
// which builds the fuzz targets on Debian 12).
class SourcePlace {
public:
    static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                         const char* function = __builtin_FUNCTION()) noexcept {
        return SourcePlace(file, line, function);
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return 0; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    constexpr SourcePlace(const char* file, unsigned line, const char* function)
        : file_(file), line_(line), function_(function) {}
    const char* file_;
    unsigned line_;
    const char* function_;
};
#endif

// Writes what is known of the place; called once, just before the abort.
using FatalErrorReporter = void (*)(const SourcePlace& where) noexcept;

// The crash hook installs its reporter here; none: the abort alone.
void set_fatal_error_reporter(FatalErrorReporter reporter);

// `what` stays out of every log, as any crash payload does.
[[noreturn]] void fatal_error(std::string_view what, SourcePlace where = SourcePlace::current());

}  // namespace fok
