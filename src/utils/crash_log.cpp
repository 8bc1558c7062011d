// Crash log and crash hook. The signal path uses only async-signal-safe calls
// (open, write, close, sigaction, raise) and no locks, so it works on any thread.
#include "utils/crash_log.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "utils/utf.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <fcntl.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fok {
namespace {

// One line per crash: an abort() that follows a logged exception or invariant
// must not log a second time.
std::atomic<bool> g_crash_logged{false};

#ifdef _WIN32
int open_log_w(const wchar_t* path) {
    // Append-only, and other processes may read, write or delete the file
    // while it is open (the C runtime's _open would not grant deleting).
    HANDLE h = CreateFileW(path, FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) CloseHandle(h);
    return fd;
}
#endif

// `path` is UTF-8; the fixed default name needs no conversion, so the signal
// path never allocates.
int open_log(const char* path = k_panic_log_name) {
#ifdef _WIN32
    if (path == k_panic_log_name) return open_log_w(L"panic_log.txt");
    const auto units = utf8_to_utf16(path);
    if (!units) return -1;
    const std::wstring wide(units->begin(), units->end());
    return open_log_w(wide.c_str());
#else
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
#endif
}

void write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
#ifdef _WIN32
        const int n = ::_write(fd, data, static_cast<unsigned>(len));
#else
        const ssize_t n = ::write(fd, data, len);
#endif
        if (n <= 0) return;  // a write error is ignored
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void close_log(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

// A fixed-size line builder that never allocates, for the signal path.
struct LineBuf {
    char data[1024];
    std::size_t len = 0;

    void add(const char* s) {
        while (*s && len < sizeof data) data[len++] = *s++;
    }
    void add(std::string_view s) {
        for (char c : s) {
            if (len >= sizeof data) return;
            data[len++] = c;
        }
    }
    // Only the end of a long text, where a path names its file, so that a deep
    // build folder cannot push line and column out of the buffer.
    void add_tail(const char* s, std::size_t keep) {
        const std::size_t n = std::strlen(s);
        if (n > keep) {
            add("...");
            s += n - keep;
            while ((static_cast<unsigned char>(*s) & 0xc0) == 0x80) ++s;  // not inside a UTF-8 sequence
        }
        add(s);
    }
    void add_uint(unsigned long long v) {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0 && len < sizeof data) data[len++] = tmp[--n];
    }
    void add_hex(unsigned long long v) {
        add("0x");
        char tmp[16];
        int n = 0;
        do {
            tmp[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v != 0);
        while (n > 0 && len < sizeof data) data[len++] = tmp[--n];
    }
};

// The description after "Panik: ": kind, opaque payload, location, unwind and
// backtrace flags. `file` may be null when the place is unknown.
void write_crash_line(const char* kind, const char* file, unsigned long line, unsigned long column,
                      const void* address, bool can_unwind) {
    if (g_crash_logged.exchange(true)) return;
    LineBuf b;
    b.add("Panik: Absturz { art: \"");
    b.add(kind);
    b.add("\", nutzlast: <verborgen>, ort: ");
    if (file != nullptr) {
        b.add("{ datei: \"");
        b.add_tail(file, 512);
        b.add("\", zeile: ");
        b.add_uint(line);
        b.add(", spalte: ");
        b.add_uint(column);
        b.add(" }");
    } else if (address != nullptr) {
        b.add("{ adresse: ");
        b.add_hex(reinterpret_cast<unsigned long long>(address));
        b.add(" }");
    } else {
        b.add("unbekannt");
    }
    b.add(", kann_abwickeln: ");
    b.add(can_unwind ? "ja" : "nein");
    b.add(", backtrace_unterdrückt: ja }\n");
    // Even a line cut off at the end of the buffer ends in a line feed.
    if (b.len == sizeof b.data) b.data[b.len - 1] = '\n';
    const int fd = open_log();
    if (fd < 0) return;
    write_all(fd, b.data, b.len);
    close_log(fd);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "Signal SIGSEGV (Speicherzugriffsfehler)";
        case SIGABRT: return "Signal SIGABRT (Abbruch)";
        case SIGFPE: return "Signal SIGFPE (Rechenfehler)";
        case SIGILL: return "Signal SIGILL (ungültiger Befehl)";
#ifdef SIGBUS
        case SIGBUS: return "Signal SIGBUS (Busfehler)";
#endif
        default: return "Signal";
    }
}

#ifndef _WIN32
void on_fatal_signal(int sig, siginfo_t* info, void*) {
    const void* address = info != nullptr ? info->si_addr : nullptr;
    write_crash_line(signal_name(sig), nullptr, 0, 0, address, false);
    // Normal course: the default action for this signal, re-raised on return.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}
#else
void on_fatal_signal(int sig) {
    write_crash_line(signal_name(sig), nullptr, 0, 0, nullptr, false);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

const char* exception_name(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION: return "Ausnahme EXCEPTION_ACCESS_VIOLATION (Speicherzugriffsfehler)";
        case EXCEPTION_IN_PAGE_ERROR: return "Ausnahme EXCEPTION_IN_PAGE_ERROR (Seitenfehler)";
        case EXCEPTION_STACK_OVERFLOW: return "Ausnahme EXCEPTION_STACK_OVERFLOW (Stapelüberlauf)";
        case EXCEPTION_ILLEGAL_INSTRUCTION: return "Ausnahme EXCEPTION_ILLEGAL_INSTRUCTION (ungültiger Befehl)";
        case EXCEPTION_PRIV_INSTRUCTION: return "Ausnahme EXCEPTION_PRIV_INSTRUCTION (privilegierter Befehl)";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Ausnahme EXCEPTION_INT_DIVIDE_BY_ZERO (Division durch null)";
        case EXCEPTION_INT_OVERFLOW: return "Ausnahme EXCEPTION_INT_OVERFLOW (Überlauf)";
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "Ausnahme EXCEPTION_ARRAY_BOUNDS_EXCEEDED (Feldgrenze)";
        case EXCEPTION_DATATYPE_MISALIGNMENT: return "Ausnahme EXCEPTION_DATATYPE_MISALIGNMENT (Ausrichtung)";
        default: return "Ausnahme (strukturiert)";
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
#endif

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
    const char* kind = "Unbehandelte Ausnahme";
    if (!std::current_exception()) kind = "std::terminate ohne Ausnahme";
    write_crash_line(kind, nullptr, 0, 0, nullptr, true);
    std::abort();
}

}  // namespace

void append_panic_log(std::string_view line) { append_panic_log_at(k_panic_log_name, line); }

void append_panic_log_at(const char* log_path, std::string_view line) {
    const int fd = open_log(log_path);
    if (fd < 0) return;
    std::string out(line);
    out.push_back('\n');
    write_all(fd, out.data(), out.size());
    close_log(fd);
}

void install_crash_hook() {
    const int signals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL,
#ifdef SIGBUS
                           SIGBUS
#endif
    };
#ifndef _WIN32
    for (int sig : signals) {
        struct sigaction sa {};
        sa.sa_sigaction = on_fatal_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    // A stack overflow must still reach the handler.
    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);
#else
    // Faults go to the exception filter, which knows their code and address:
    // with a signal handler set, mingw's runtime would turn them into signals
    // first. Only abort() comes as a signal.
    (void)signals;
    std::signal(SIGABRT, on_fatal_signal);
    SetUnhandledExceptionFilter(on_unhandled_exception);
#endif
    g_previous_terminate = std::set_terminate(on_terminate);
}

void fatal_error(std::string_view what, std::source_location where) {
    (void)what;  // the payload stays opaque in the log, as for every crash
    write_crash_line("Invariante verletzt", where.file_name(), where.line(), where.column(), nullptr, true);
    std::abort();
}

}  // namespace fok
