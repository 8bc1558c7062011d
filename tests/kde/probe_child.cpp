// A run of the KWin probe in a process of its own, for tests that kill it as
// a crash would: makes the probe, says "ready" on standard output once KWin
// runs its script, then keeps asking for the title. SIGTERM ends it as a
// run ends that is closed, the probe going first; SIGKILL as one that died.
// An argument names the runtime folder its files go to, for a run on
// another bus (in a KWin of its own) beside the caller's.
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/linux/linux_backends.h"

namespace {
volatile std::sig_atomic_t g_ending = 0;
void on_term(int) {
    g_ending = 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) setenv("XDG_RUNTIME_DIR", argv[1], 1);
    struct sigaction action {};
    action.sa_handler = on_term;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    auto probe = fok::kde::make_foreground_probe();
    if (!probe) {
        std::fprintf(stderr, "probe_child: KWin did not run the probe's script\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (g_ending == 0) {
        probe->foreground_window_title();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    probe.reset();
    return 0;
}
