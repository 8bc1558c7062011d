// The crash log on POSIX: open/write/close, and fatal signals on an
// alternate stack. Only async-signal-safe calls on the signal path.
#include "platform/crash_log_os.h"

#include "platform/crash_log.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace fok {
namespace {

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "Signal SIGSEGV (Speicherzugriffsfehler)";
        case SIGABRT:
            return "Signal SIGABRT (Abbruch)";
        case SIGFPE:
            return "Signal SIGFPE (Rechenfehler)";
        case SIGILL:
            return "Signal SIGILL (ungültiger Befehl)";
        case SIGBUS:
            return "Signal SIGBUS (Busfehler)";
        default:
            return "Signal";
    }
}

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

}  // namespace

namespace crash_os {

int open_log(const char* path) {
    return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n <= 0) return;  // a write error is ignored
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void close_log(int fd) {
    ::close(fd);
}

void install_fault_handlers() {
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) {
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
}

}  // namespace crash_os
}  // namespace fok
