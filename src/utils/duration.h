// Durations and monotonic instants as the tracking engine counts them: whole
// seconds plus nanoseconds, added with an overflow check. No clock lives here.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace fok {

struct Duration {
    std::uint64_t secs = 0;
    std::uint32_t nanos = 0;  // always 0 .. 999'999'999

    static constexpr std::uint32_t k_nanos_per_sec = 1'000'000'000u;

    static constexpr Duration from_secs(std::uint64_t s) { return Duration{s, 0}; }
    static constexpr Duration from_millis(std::uint64_t ms) {
        return Duration{ms / 1000, static_cast<std::uint32_t>((ms % 1000) * 1'000'000u)};
    }
    static constexpr Duration from_nanos(std::uint64_t ns) {
        return Duration{ns / k_nanos_per_sec, static_cast<std::uint32_t>(ns % k_nanos_per_sec)};
    }

    // Seconds first, then nanoseconds.
    friend constexpr auto operator<=>(const Duration&, const Duration&) = default;
};

// Adds with carry from nanoseconds into seconds; an overflow of the seconds is
// a broken invariant and ends the program through fatal_error.
Duration checked_add(Duration a, Duration b);

// A reading of a monotonic clock, in nanoseconds from an arbitrary origin.
struct Instant {
    std::int64_t nanos = 0;
    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
};

// later - earlier; a negative difference is zero.
Duration duration_between(Instant earlier, Instant later);

inline Instant operator+(Instant i, Duration d) {
    return Instant{i.nanos + static_cast<std::int64_t>(d.secs) * Duration::k_nanos_per_sec +
                   static_cast<std::int64_t>(d.nanos)};
}

// "HH:MM:SS", hours widen beyond two digits and never wrap.
std::string format_duration(Duration d);
// "HH:MM", seconds below a minute dropped.
std::string format_hours_minutes(Duration d);

}  // namespace fok
