// The target time as the user types it: "HH:MM" read as a time of day. Reads
// text only; what the program does with the answer is the target entry's.
#pragma once

#include "utils/duration.h"

#include <optional>
#include <string_view>

namespace fok {

// Hours 0-23 and minutes 0-59, one or two ASCII digits each, joined by one
// colon and nothing around them; none for anything else.
std::optional<Duration> parse_time_of_day(std::string_view text);

}  // namespace fok
