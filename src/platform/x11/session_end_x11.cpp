// Session end on Linux: termination signals become a flag the shell's loop
// reads; a broken X connection (any of ours or SDL's: Xlib's I/O error
// handler is one for the whole process) runs the exit hook right there and
// ends the process, since nothing may be sent to a dead display and Xlib's
// own handler would exit without the report.
#include "platform/session_end.h"

#include <X11/Xlib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace fok {
namespace {

volatile std::sig_atomic_t g_end_requested = 0;

// Set while a watch lives; read by the I/O error handler on whatever thread
// made the failing X call (ours all run on the GUI thread).
std::function<void()>* g_exit_hook = nullptr;
std::atomic<bool> g_display_lost{false};
std::atomic<std::thread::id> g_losing_thread{};

void on_termination_signal(int) {
    g_end_requested = 1;
}

int on_x_io_error(Display* display) {
    const std::thread::id self = std::this_thread::get_id();
    if (g_display_lost.exchange(true)) {
        // A second thread noticing the same loss waits for the first one to
        // save and end the process; the same thread again (the hook touched
        // X after all) just ends it.
        if (g_losing_thread.load() != self) {
            for (;;) ::pause();
        }
    } else {
        g_losing_thread.store(self);
        if (g_exit_hook != nullptr && *g_exit_hook) (*g_exit_hook)();
    }
    // DisplayString reads the name Xlib keeps; no request goes out.
    std::fprintf(stderr, "Error: Verbindung zum X-Server %s verloren; Fokulator wird beendet.\n",
                 display != nullptr ? DisplayString(display) : "");
    std::fflush(stderr);
    ::_exit(1);
}

void install_signal(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

SessionEndWatch::SessionEndWatch(std::function<void()> run_exit_hook, void*) : hook_(std::move(run_exit_hook)) {
    g_exit_hook = &hook_;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) install_signal(sig, on_termination_signal);
    // A closed terminal or pipe on standard error must not kill the process
    // on its way out, before or after the report.
    install_signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(on_x_io_error);
}

SessionEndWatch::~SessionEndWatch() {
    // The hook goes with the watch; a lost display from here on only ends
    // the process with its line.
    g_exit_hook = nullptr;
}

bool SessionEndWatch::requested() const {
    return g_end_requested != 0;
}

}  // namespace fok
