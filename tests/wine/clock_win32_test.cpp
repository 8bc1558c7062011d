// The Windows clock seam: unbiased interrupt time in nanoseconds, never
// backwards, advancing at the rate of real time.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace fok {
namespace {

TEST(ClockWin32, NeverRunsBackwards) {
    SystemClock clock;
    Instant previous = clock.now();
    for (int i = 0; i < 100000; ++i) {
        const Instant next = clock.now();
        ASSERT_GE(next.nanos, previous.nanos) << "at reading " << i;
        previous = next;
    }
}

TEST(ClockWin32, CountsNanosecondsOfTheUnbiasedInterruptTime) {
    // The same interval seen through the system's own counter: a unit slip
    // (100 ns ticks taken as ns, or microseconds) would be off by 100x.
    SystemClock clock;
    ULONGLONG ticks_before = 0;
    ULONGLONG ticks_after = 0;
    QueryUnbiasedInterruptTime(&ticks_before);
    const Instant before = clock.now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Instant after = clock.now();
    QueryUnbiasedInterruptTime(&ticks_after);
    const long long ours = after.nanos - before.nanos;
    const long long system = static_cast<long long>(ticks_after - ticks_before) * 100;
    EXPECT_GE(ours, 250'000'000);  // slept at least this long
    // The system's tick is 15.6 ms at its coarsest; ours lies inside its span.
    EXPECT_LE(ours, system + 16'000'000);
    EXPECT_GE(ours, system - 32'000'000);
}

}  // namespace
}  // namespace fok
