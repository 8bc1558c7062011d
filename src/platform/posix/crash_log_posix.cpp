// The crash log on POSIX: open/write/close, and fatal signals on an
// alternate stack, the main thread's and one per thread of ours. Only
// async-signal-safe calls on the signal path.
#include "platform/crash_log_os.h"

#include "platform/crash_log.h"
#include "platform/thread.h"

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace fok {
namespace {

// Room for the handler: the line is built in a fixed buffer on this stack.
constexpr std::size_t k_crash_stack_size = 64 * 1024;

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
    // A stack overflow must still reach the handler. Threads of ours get
    // theirs from CrashStack.
    static char alt_stack[k_crash_stack_size];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    sigaltstack(&ss, nullptr);
}

}  // namespace crash_os

CrashStack::CrashStack() {
    const long minimum = sysconf(_SC_SIGSTKSZ);
    const std::size_t size = std::max(k_crash_stack_size, minimum > 0 ? static_cast<std::size_t>(minimum) : 0);
    // Mapped, not from the heap: a crash inside the allocator must not find
    // its own stack in the middle of what broke.
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t ss{};
    ss.ss_sp = memory;
    ss.ss_size = size;
    stack_t previous{};
    if (sigaltstack(&ss, &previous) != 0) {
        munmap(memory, size);
        return;
    }
    memory_ = memory;
    size_ = size;
    previous_ = previous.ss_sp;
    previous_size_ = previous.ss_size;
    previous_flags_ = previous.ss_flags & SS_DISABLE;
}

CrashStack::~CrashStack() {
    if (memory_ == nullptr) return;
    // Taken off first, so that no signal between here and the thread's end
    // finds the stack unmapped.
    stack_t previous{};
    previous.ss_sp = previous_;
    previous.ss_size = previous_size_;
    previous.ss_flags = previous_flags_;
    if (sigaltstack(&previous, nullptr) != 0) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        if (sigaltstack(&off, nullptr) != 0) return;  // still in use: better leaked than unmapped
    }
    munmap(memory_, size_);
}

}  // namespace fok
