// "HH:MM" to a duration since midnight, without locale or stream machinery.
#include "utils/time_of_day.h"

namespace fok {
namespace {

// One or two ASCII digits at the front of `s`; advances past them.
std::optional<unsigned> take_number(std::string_view& s) {
    unsigned value = 0;
    std::size_t n = 0;
    while (n < s.size() && n < 2 && s[n] >= '0' && s[n] <= '9') {
        value = value * 10 + static_cast<unsigned>(s[n] - '0');
        ++n;
    }
    if (n == 0) return std::nullopt;
    s.remove_prefix(n);
    return value;
}

}  // namespace

std::optional<Duration> parse_time_of_day(std::string_view text) {
    const auto hours = take_number(text);
    if (!hours || text.empty() || text.front() != ':') return std::nullopt;
    text.remove_prefix(1);
    const auto minutes = take_number(text);
    if (!minutes || !text.empty() || *hours > 23 || *minutes > 59) return std::nullopt;
    return Duration::from_secs(*hours * 3600ull + *minutes * 60ull);
}

}  // namespace fok
