// The crash log and the parts of the crash hook every system shares: one
// line per crash, the terminate handler and the invariant reporter. The
// system's own parts live in crash_log_os.h's implementations.
#include "platform/crash_log.h"

#include "platform/crash_log_os.h"
#include "utils/crash_line.h"
#include "utils/fatal.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

namespace fok {
namespace {

std::atomic<bool> g_crash_logged{false};

void on_terminate() {
    const char* kind = "Unbehandelte Ausnahme";
    if (!std::current_exception()) kind = "std::terminate ohne Ausnahme";
    write_crash_line(kind, nullptr, 0, 0, nullptr, true);
    std::abort();
}

void report_broken_invariant(const std::source_location& where) noexcept {
    write_crash_line("Invariante verletzt", where.file_name(), where.line(), where.column(), nullptr, true);
}

}  // namespace

void write_crash_line(const char* kind, const char* file, unsigned long line, unsigned long column, const void* address,
                      bool can_unwind) {
    if (g_crash_logged.exchange(true)) return;
    const CrashLine text = crash_line(kind, file, line, column, address, can_unwind);
    const int fd = crash_os::open_log(k_panic_log_name);
    if (fd < 0) return;
    crash_os::write_all(fd, text.data, text.len);
    crash_os::close_log(fd);
}

void append_panic_log(std::string_view line) {
    append_panic_log_at(k_panic_log_name, line);
}

void append_panic_log_at(const char* log_path, std::string_view line) {
    const int fd = crash_os::open_log(log_path);
    if (fd < 0) return;
    std::string out(line);
    out.push_back('\n');
    crash_os::write_all(fd, out.data(), out.size());
    crash_os::close_log(fd);
}

void install_crash_hook() {
    crash_os::install_fault_handlers();
    std::set_terminate(on_terminate);
    set_fatal_error_reporter(report_broken_invariant);
}

}  // namespace fok
