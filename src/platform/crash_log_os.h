// What each system gives the crash log (posix/ and win32/ implement it): the
// log file opened for appending with the sharing the log needs, and the
// handlers for faults. Only for crash_log.cpp and those two files.
#pragma once

#include <cstddef>

namespace fok::crash_os {

// A descriptor open for appending, created if missing; -1 on failure. With
// the default name this allocates nothing, so a signal handler may call it.
int open_log(const char* path);
// Writes all of it; a failure is ignored.
void write_all(int fd, const char* data, std::size_t len);
void close_log(int fd);

// Routes fatal signals (or, on Windows, unhandled structured exceptions and
// abort) to write_crash_line.
void install_fault_handlers();

}  // namespace fok::crash_os

namespace fok {

// Appends one crash line, at most once per process: an abort() that follows
// a logged exception or invariant must not log a second time.
void write_crash_line(const char* kind, const char* file, unsigned long line, unsigned long column, const void* address,
                      bool can_unwind);

}  // namespace fok
