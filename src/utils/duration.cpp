// Arithmetic and text forms of durations.
#include "utils/duration.h"

#include "utils/fatal.h"

#include <string>

namespace fok {

Duration checked_add(Duration a, Duration b) {
    std::uint64_t secs = 0;
    std::uint32_t nanos = a.nanos + b.nanos;  // < 2e9, fits in 32 bits
    std::uint64_t carry = 0;
    if (nanos >= Duration::k_nanos_per_sec) {
        nanos -= Duration::k_nanos_per_sec;
        carry = 1;
    }
    if (__builtin_add_overflow(a.secs, b.secs, &secs) || __builtin_add_overflow(secs, carry, &secs)) {
        fatal_error("Dauer-Überlauf beim Addieren");
    }
    return Duration{secs, nanos};
}

Duration duration_between(Instant earlier, Instant later) {
    if (later.nanos <= earlier.nanos) return Duration{};
    // Difference of two int64 readings fits in uint64.
    const auto diff = static_cast<std::uint64_t>(later.nanos) - static_cast<std::uint64_t>(earlier.nanos);
    return Duration::from_nanos(diff);
}

namespace {

void append_two_digits(std::string& out, std::uint64_t v) {
    if (v < 10) out.push_back('0');
    out += std::to_string(v);
}

}  // namespace

std::string format_hours_minutes(Duration d) {
    const std::uint64_t s = d.secs;
    std::string out;
    out.reserve(8);
    append_two_digits(out, s / 3600);
    out.push_back(':');
    append_two_digits(out, (s % 3600) / 60);
    return out;
}

std::string format_duration(Duration d) {
    std::string out = format_hours_minutes(d);
    out.push_back(':');
    append_two_digits(out, d.secs % 60);
    return out;
}

}  // namespace fok
