// The target time as typed. Properties: an answer only for one or two ASCII
// digits, a colon and one or two digits, hours below 24 and minutes below
// 60, and then exactly that time, in whole minutes; such text always gets
// one; the answer's "HH:MM" form reads back to the same time.
#include "fuzz/fuzz_check.h"
#include "utils/duration.h"
#include "utils/time_of_day.h"

#include <cctype>
#include <optional>
#include <string>

using fok::Duration;
using fok::fuzz::require;

namespace {

// The same rule, written as plainly as it can be.
std::optional<Duration> by_the_rule(std::string_view s) {
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view h = s.substr(0, colon);
    const std::string_view m = s.substr(colon + 1);
    const auto number = [](std::string_view d) -> std::optional<unsigned> {
        if (d.empty() || d.size() > 2) return std::nullopt;
        unsigned v = 0;
        for (char c : d) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        return v;
    };
    const auto hours = number(h);
    const auto minutes = number(m);
    if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
    return Duration::from_secs(*hours * 3600ull + *minutes * 60ull);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fok::fuzz::as_text(data, size);
    const auto parsed = fok::parse_time_of_day(text);
    require(parsed == by_the_rule(text), "the parser follows the rule");
    if (!parsed) return 0;
    require(parsed->nanos == 0 && parsed->secs % 60 == 0 && parsed->secs < 24 * 3600, "a time of day in minutes");
    const std::string shown = fok::format_hours_minutes(*parsed);
    require(fok::parse_time_of_day(shown) == parsed, "the shown form reads back");
    return 0;
}
