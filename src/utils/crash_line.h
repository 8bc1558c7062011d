// The text of a crash line, "Panik: Absturz { … }\n", built in a fixed buffer
// without allocating, so a signal handler may build it. Writes nothing.
#pragma once

#include <cstddef>

namespace fok {

struct CrashLine {
    char data[1024];
    std::size_t len = 0;
};

// Kind, opaque payload, location (file, line and column; else the faulting
// address; else "unbekannt"), whether it may unwind, backtrace suppressed.
// `file` may be null. A very long path keeps its end, where it names the
// file, and even a cut line ends in a line feed.
CrashLine crash_line(const char* kind, const char* file, unsigned long line, unsigned long column, const void* address,
                     bool can_unwind);

}  // namespace fok
