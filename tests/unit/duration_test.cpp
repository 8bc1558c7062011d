// Durations: checked addition, differences, and the two text forms.
#include "utils/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace fok {
namespace {

TEST(FormatDuration, WorkedValues) {
    struct Case {
        Duration d;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0}, "00:00:00"},
        {{0, 999'999'999}, "00:00:00"},
        {{59, 999'000'000}, "00:00:59"},
        {{61, 0}, "00:01:01"},
        {{3599, 0}, "00:59:59"},
        {{3600, 0}, "01:00:00"},
        {{86'399, 0}, "23:59:59"},
        {{86'400, 0}, "24:00:00"},
        {{359'999, 0}, "99:59:59"},
        {{360'000, 0}, "100:00:00"},
        {{std::numeric_limits<std::uint64_t>::max(), 999'999'999}, "5124095576030431:00:15"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_duration(c.d), c.text) << c.d.secs;
}

TEST(FormatHoursMinutes, DropsSecondsWithoutCarry) {
    EXPECT_EQ(format_hours_minutes(Duration::from_secs(7 * 3600 + 5 * 60)), "07:05");
    EXPECT_EQ(format_hours_minutes(Duration::from_secs(23 * 3600 + 59 * 60 + 59)), "23:59");
    EXPECT_EQ(format_hours_minutes(Duration{59, 999'999'999}), "00:00");
    EXPECT_EQ(format_hours_minutes(Duration::from_secs(60)), "00:01");
}

TEST(CheckedAdd, CarriesNanoseconds) {
    EXPECT_EQ(checked_add({1, 600'000'000}, {2, 400'000'000}), (Duration{4, 0}));
    EXPECT_EQ(checked_add({1, 999'999'999}, {0, 2}), (Duration{2, 1}));
    const auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(checked_add({max - 1, 500'000'000}, {0, 500'000'000}), (Duration{max, 0}));
}

TEST(CheckedAdd, OverflowIsFatal) {
    const auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_DEATH(checked_add({max, 600'000'000}, {0, 400'000'000}), "");
    EXPECT_DEATH(checked_add({max, 0}, {1, 0}), "");
}

TEST(DurationBetween, NegativeIsZero) {
    EXPECT_EQ(duration_between(Instant{5}, Instant{3}), Duration{});
    EXPECT_EQ(duration_between(Instant{0}, Instant{1'500'000'001}), (Duration{1, 500'000'001}));
}

TEST(DurationCompare, SecondsThenNanoseconds) {
    EXPECT_LT((Duration{1, 999'999'999}), (Duration{2, 0}));
    EXPECT_GT((Duration{2, 1}), (Duration{2, 0}));
    EXPECT_EQ(Duration::from_millis(1500), (Duration{1, 500'000'000}));
}

}  // namespace
}  // namespace fok
