// The target text "HH:MM" read as a time of day.
#include "utils/time_of_day.h"

#include <gtest/gtest.h>

#include <optional>

namespace fok {

void PrintTo(const Duration& d, std::ostream* os) {
    *os << d.secs << " s " << d.nanos << " ns";
}

namespace {

Duration hm(std::uint64_t hours, std::uint64_t minutes) {
    return Duration::from_secs(hours * 3600 + minutes * 60);
}

TEST(ParseTimeOfDay, ReadsHoursAndMinutes) {
    struct Case {
        const char* text;
        Duration want;
    };
    const Case cases[] = {
        {"00:01", hm(0, 1)},
        {"23:59", hm(23, 59)},
        {"7:5", hm(7, 5)},
        {"07:05", hm(7, 5)},
        {"1:05", hm(1, 5)},
        {"12:3", hm(12, 3)},
        {"10:00", hm(10, 0)},
        {"19:45", hm(19, 45)},
        // Zero is a time of day; refusing it as a target is the entry's rule.
        {"00:00", Duration{}},
        {"0:0", Duration{}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_time_of_day(c.text), std::optional(c.want)) << c.text;
}

TEST(ParseTimeOfDay, RefusesEverythingElse) {
    // The last one is an Arabic-Indic one: a digit, but not an ASCII one.
    const char* refused[] = {
        "",       "24:00", "12:60",  "23:99", "99:00", "ab:cd", "12",          "12:",
        ":30",    "1230",  " 1:30",  "1:30 ", "-1:30", "+1:30", "123:0",       "1:234",
        "12:345", "1:2:3", "12::30", "12.30", "1h30",  "12:3a", "\xD9\xA1:30",
    };
    for (const char* text : refused) EXPECT_EQ(parse_time_of_day(text), std::nullopt) << text;
}

}  // namespace
}  // namespace fok
