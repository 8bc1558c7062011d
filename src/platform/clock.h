// Monotonic clock seam. The real one never counts backwards; tests advance a
// fake by exact nanoseconds.
#pragma once

#include "utils/duration.h"

namespace fok {

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() = 0;
};

// steady_clock on every platform where it does not count time asleep.
class SystemClock final : public Clock {
public:
    Instant now() override;
};

}  // namespace fok
