// The real monotonic clock.
#include "platform/clock.h"

#include <chrono>

namespace fok {

Instant SystemClock::now() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return Instant{std::chrono::duration_cast<std::chrono::nanoseconds>(t).count()};
}

}  // namespace fok
