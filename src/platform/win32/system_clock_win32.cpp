// The real monotonic clock on Windows: unbiased interrupt time, which stands
// still while the machine sleeps or hibernates. steady_clock here is
// QueryPerformanceCounter (via winpthread's clock_gettime), which keeps
// counting across a suspend and would credit the sleep to the window in front.
#include "platform/clock.h"

#include <windows.h>

namespace fok {
namespace {

using UnbiasedTimeFn = BOOL(WINAPI*)(PULONGLONG);

// The precise variant (Windows 10 and later) reads the hardware counter; the
// plain one advances only with the timer tick (about 15.6 ms), which is still
// far finer than the tracking needs.
UnbiasedTimeFn find_unbiased_time() {
    if (HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll")) {
        if (FARPROC precise = GetProcAddress(kernelbase, "QueryUnbiasedInterruptTimePrecise")) {
            // Through void(*)() so the compiler accepts the cast between
            // unrelated function types.
            return reinterpret_cast<UnbiasedTimeFn>(reinterpret_cast<void (*)()>(precise));
        }
    }
    return &QueryUnbiasedInterruptTime;
}

}  // namespace

Instant SystemClock::now() {
    static const UnbiasedTimeFn read = find_unbiased_time();
    ULONGLONG hundreds_of_ns = 0;
    read(&hundreds_of_ns);  // cannot fail for a valid pointer
    return Instant{static_cast<std::int64_t>(hundreds_of_ns) * 100};
}

}  // namespace fok
