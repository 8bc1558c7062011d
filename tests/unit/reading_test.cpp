// What a reader sees at one instant: the running segment goes to the window
// in front only, and the total is exactly the rows it goes with.
#include "app/reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fok {
namespace {

struct Case {
    const char* name;
    std::string current;
    bool paused;
    std::vector<Duration> expected_rows;  // by table index
    Duration expected_current;
    Duration expected_total;
};

TEST(Reading, RunningSegmentGoesToTheWindowInFrontAndIntoTheTotal) {
    ActivityTable table;
    table.credit("A", Duration{10, 600'000'000});
    table.credit("B", Duration::from_secs(20));
    // 5.5 s since the segment started.
    const Instant start{1'000'000'000};
    const Instant now{6'500'000'000};
    const Duration a{10, 600'000'000};
    const Duration b = Duration::from_secs(20);
    const Duration run{5, 500'000'000};
    const auto sum = [](Duration x, Duration y) { return checked_add(x, y); };
    for (const Case& c : std::vector<Case>{
             {"counting_on_an_entry", "B", false, {a, sum(b, run)}, sum(b, run), sum(sum(a, b), run)},
             {"counting_without_entry", "Neu", false, {a, b}, run, sum(sum(a, b), run)},
             {"paused_on_an_entry", "B", true, {a, b}, b, sum(a, b)},
             {"paused_without_entry", "Neu", true, {a, b}, Duration{}, sum(a, b)},
         }) {
        SCOPED_TRACE(c.name);
        const Reading reading(table, c.current, start, c.paused, now);
        for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(reading.shown(i), c.expected_rows[i]) << i;
        EXPECT_EQ(reading.current_shown(), c.expected_current);
        EXPECT_EQ(reading.total(), c.expected_total);
        EXPECT_EQ(reading.current_index(), c.current == "B" ? 1u : ActivityTable::npos);
    }
}

}  // namespace
}  // namespace fok
