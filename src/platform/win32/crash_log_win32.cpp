// The crash log on Windows: the log file through CreateFileW (append-only,
// shared for reading, writing and deleting), unhandled structured
// exceptions through the exception filter, abort() as SIGABRT.
#include "platform/crash_log_os.h"

#include "platform/crash_log.h"
#include "platform/thread.h"
#include "utils/utf.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstring>
#include <string>

namespace fok {
namespace {

int open_log_w(const wchar_t* path) {
    // The C runtime's _open would not grant deleting.
    HANDLE h = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}

void on_abort_signal(int sig) {
    write_crash_line("Signal SIGABRT (Abbruch)", nullptr, 0, 0, nullptr, false);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "Ausnahme EXCEPTION_ACCESS_VIOLATION (Speicherzugriffsfehler)";
        case EXCEPTION_IN_PAGE_ERROR:
            return "Ausnahme EXCEPTION_IN_PAGE_ERROR (Seitenfehler)";
        case EXCEPTION_STACK_OVERFLOW:
            return "Ausnahme EXCEPTION_STACK_OVERFLOW (Stapelüberlauf)";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "Ausnahme EXCEPTION_ILLEGAL_INSTRUCTION (ungültiger Befehl)";
        case EXCEPTION_PRIV_INSTRUCTION:
            return "Ausnahme EXCEPTION_PRIV_INSTRUCTION (privilegierter Befehl)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "Ausnahme EXCEPTION_INT_DIVIDE_BY_ZERO (Division durch null)";
        case EXCEPTION_INT_OVERFLOW:
            return "Ausnahme EXCEPTION_INT_OVERFLOW (Überlauf)";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
            return "Ausnahme EXCEPTION_ARRAY_BOUNDS_EXCEEDED (Feldgrenze)";
        case EXCEPTION_DATATYPE_MISALIGNMENT:
            return "Ausnahme EXCEPTION_DATATYPE_MISALIGNMENT (Ausrichtung)";
        default:
            return "Ausnahme (strukturiert)";
    }
}

// Structured exceptions no one handled, on any thread: the line with the
// code and the faulting address, then the process ends with the exception
// code as its exit status. Like the hook elsewhere, this replaces the
// system's own crash report (Windows Error Reporting, wine's debugger).
LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
    write_crash_line(record != nullptr ? exception_name(record->ExceptionCode) : "Ausnahme", nullptr, 0, 0,
                     record != nullptr ? record->ExceptionAddress : nullptr, false);
    return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

namespace crash_os {

// The default name needs no conversion, so the crash path never allocates.
int open_log(const char* path) {
    if (std::strcmp(path, k_panic_log_name) == 0) return open_log_w(L"panic_log.txt");
    const auto units = utf8_to_utf16(path);
    if (!units) return -1;
    const std::wstring wide(units->begin(), units->end());
    return open_log_w(wide.c_str());
}

void write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const int n = ::_write(fd, data, static_cast<unsigned>(len));
        if (n <= 0) return;  // a write error is ignored
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void close_log(int fd) {
    ::_close(fd);
}

void install_fault_handlers() {
    // Faults go to the exception filter, which knows their code and address:
    // with a signal handler set, mingw's runtime would turn them into signals
    // first. Only abort() comes as a signal.
    std::signal(SIGABRT, on_abort_signal);
    SetUnhandledExceptionFilter(on_unhandled_exception);
}

}  // namespace crash_os

// Windows has no signal stacks: the exception filter runs on the faulting
// thread, the main one as any other, so a thread of ours needs nothing more
// than the main thread has.
CrashStack::CrashStack() = default;
CrashStack::~CrashStack() = default;

}  // namespace fok
