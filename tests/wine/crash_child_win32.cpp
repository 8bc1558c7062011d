// Child program of the crash hook test: installs the crash hook, then crashes
// in the way its single argument names.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/crash_log.h"
#include "platform/thread.h"
#include "utils/fatal.h"

namespace {

// Volatile so the compiler keeps the faults it could otherwise prove.
volatile int* volatile g_null = nullptr;
volatile int g_zero = 0;

[[noreturn]] void crash(const char* kind) {
    if (std::strcmp(kind, "access") == 0) *g_null = 1;
    if (std::strcmp(kind, "divide") == 0) g_zero = 10 / g_zero;
    if (std::strcmp(kind, "raise") == 0) RaiseException(0xE0001234u, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    if (std::strcmp(kind, "abort") == 0) std::abort();
    if (std::strcmp(kind, "throw") == 0) throw std::runtime_error("nicht gefangen");
    if (std::strcmp(kind, "invariant") == 0) fok::fatal_error("kaputt");
    std::_Exit(100);  // unknown kind: no crash at all
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 101;
    fok::install_crash_hook();
    const char* kind = argv[2];
    if (std::strcmp(argv[1], "thread") == 0) {
        // Started as the program starts its threads.
        fok::start_thread([kind] { crash(kind); }).join();
    } else {
        crash(kind);
    }
    return 102;
}
