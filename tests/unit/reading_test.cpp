// What a reader sees at one instant: the running segment goes to the window
// in front only, every row comes in the one order (largest first, the window
// in front among the rest even before its first credit), and the total is
// exactly the rows it goes with, in the tracking step and the report too.
#include "utils/reading.h"

#include "app/report/report_file.h"
#include "app/tracking/tracking.h"
#include "support/fakes.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <memory>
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
        EXPECT_EQ(reading.size(), table.size() + (c.current == "Neu" ? 1 : 0));
    }
}

struct Shown {
    std::string title;
    Duration time;
    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << '"' << s.title << "\" " << s.time.secs << " s " << s.time.nanos << " ns";
}

struct OrderCase {
    const char* name;
    std::vector<Shown> entries;  // credited in this order
    std::string current;
    bool paused;
    Duration running;   // clock minus segment start
    std::size_t first;  // how many rows are asked for
    std::vector<Shown> expected;
    bool current_among;  // the window in front is one of them
};

Duration secs(std::uint64_t s) {
    return Duration::from_secs(s);
}

class ReadingOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReadingOrder, LargestFirstWithTheWindowInFrontAmongTheRest) {
    const OrderCase& c = GetParam();
    ActivityTable table;
    for (const Shown& e : c.entries) table.credit(e.title, e.time);
    const Instant start{1'000'000'000};
    const Reading reading(table, c.current, start, c.paused, start + c.running);

    const std::vector<Reading::Row> rows = reading.first_rows(c.first);
    std::vector<Shown> got;
    bool current_among = false;
    for (const Reading::Row& r : rows) {
        got.push_back({reading.title(r), r.shown});
        if (reading.is_current(r)) {
            EXPECT_EQ(reading.title(r), c.current);
            EXPECT_EQ(r.shown, reading.current_shown());
            current_among = true;
        } else {
            EXPECT_NE(reading.title(r), c.current);
        }
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(current_among, c.current_among);

    // Every row, the same order, and the total is exactly their sum.
    const std::vector<Reading::Row> all = reading.rows();
    ASSERT_EQ(all.size(), reading.size());
    ASSERT_GE(all.size(), rows.size());
    Duration sum;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (k < rows.size()) {
            EXPECT_EQ(all[k].index, rows[k].index) << k;
        }
        if (k > 0) {
            EXPECT_FALSE(all[k].shown > all[k - 1].shown) << k;
        }
        sum = checked_add(sum, all[k].shown);
    }
    EXPECT_EQ(sum, reading.total());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingOrder,
    ::testing::Values(OrderCase{"new_current_sorts_by_its_running_time",
                                {{"A", secs(10)}, {"B", secs(30)}},
                                "Neu",
                                false,
                                secs(20),
                                10,
                                {{"B", secs(30)}, {"Neu", secs(20)}, {"A", secs(10)}},
                                true},
                      // The window in front since the start, above a title shown as 00:00:00.
                      OrderCase{"in_front_since_the_start_sits_above_a_shorter_entry",
                                {{"Firefox", Duration::from_millis(300)}},
                                "Fokulator",
                                false,
                                secs(5),
                                10,
                                {{"Fokulator", secs(5)}, {"Firefox", Duration::from_millis(300)}},
                                true},
                      OrderCase{"current_with_credit_moves_up_by_its_running_segment",
                                {{"A", secs(30)}, {"B", secs(20)}, {"C", secs(10)}},
                                "C",
                                false,
                                secs(25),
                                10,
                                {{"C", secs(35)}, {"A", secs(30)}, {"B", secs(20)}},
                                true},
                      OrderCase{"paused_current_keeps_its_stored_place",
                                {{"A", secs(10)}, {"B", secs(20)}},
                                "A",
                                true,
                                secs(15),
                                10,
                                {{"B", secs(20)}, {"A", secs(10)}},
                                true},
                      OrderCase{"paused_new_current_shows_zero_last",
                                {{"A", secs(10)}},
                                "Neu",
                                true,
                                secs(15),
                                10,
                                {{"A", secs(10)}, {"Neu", secs(0)}},
                                true},
                      OrderCase{"ties_keep_the_table_order_and_a_new_current_comes_after",
                                {{"Erst", secs(5)}, {"Dann", secs(5)}, {"Mehr", secs(9)}},
                                "Neu",
                                false,
                                secs(5),
                                10,
                                {{"Mehr", secs(9)}, {"Erst", secs(5)}, {"Dann", secs(5)}, {"Neu", secs(5)}},
                                true},
                      OrderCase{"current_that_catches_up_ties_in_its_table_place",
                                {{"Erst", secs(5)}, {"Dann", secs(3)}, {"Zuletzt", secs(5)}},
                                "Dann",
                                false,
                                secs(2),
                                10,
                                {{"Erst", secs(5)}, {"Dann", secs(5)}, {"Zuletzt", secs(5)}},
                                true},
                      OrderCase{"fractions_of_a_second_order_too",
                                {{"A", Duration{7, 100}}, {"B", Duration{7, 200}}},
                                "A",
                                true,
                                secs(0),
                                10,
                                {{"B", Duration{7, 200}}, {"A", Duration{7, 100}}},
                                true},
                      OrderCase{"new_current_beyond_the_rows_asked_for",
                                {{"A", secs(30)}, {"B", secs(20)}, {"C", secs(10)}},
                                "Neu",
                                false,
                                secs(5),
                                2,
                                {{"A", secs(30)}, {"B", secs(20)}},
                                false},
                      OrderCase{"current_entry_beyond_the_rows_asked_for",
                                {{"A", secs(30)}, {"B", secs(20)}, {"C", secs(10)}},
                                "C",
                                false,
                                secs(5),
                                2,
                                {{"A", secs(30)}, {"B", secs(20)}},
                                false},
                      OrderCase{"new_current_just_within_the_rows_asked_for",
                                {{"A", secs(30)}, {"B", secs(20)}, {"C", secs(10)}},
                                "Neu",
                                false,
                                secs(25),
                                2,
                                {{"A", secs(30)}, {"Neu", secs(25)}},
                                true},
                      OrderCase{"only_the_window_in_front_right_after_start",
                                {},
                                "Unbekanntes Fenster",
                                false,
                                Duration::from_millis(3400),
                                10,
                                {{"Unbekanntes Fenster", Duration::from_millis(3400)}},
                                true},
                      OrderCase{"no_rows_asked_for", {{"A", secs(3)}}, "A", false, secs(1), 0, {}, false}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The tracking step's total, the total line of the report and the sum of
// its rows are one number, counting and paused, with and without an entry
// for the window in front.
TEST(Reading, TheTrackingTotalIsTheReportsTotal) {
    test::FakeSeams fakes;
    auto app = std::make_unique<ActivityApp>(fakes.seams());
    const auto step = [&](Duration d) {
        fakes.clock.advance(d);
        tracking_step(*app);
    };
    const Duration poll = checked_add(k_poll_interval, Duration::from_nanos(1));
    const auto expect_one_total = [&](const char* when) {
        SCOPED_TRACE(when);
        const Reading reading(app->window_times, app->current_title, app->segment_start, app->is_paused, fakes.clock.t);
        EXPECT_EQ(app->total_time, reading.total());
        Duration rows;
        for (const Reading::Row& r : reading.rows()) rows = checked_add(rows, r.shown);
        EXPECT_EQ(app->total_time, rows);
        const std::string text =
            report_text_now(app->window_times, app->current_title, app->segment_start, app->is_paused, fakes.clock);
        EXPECT_EQ(text.substr(0, text.find('\n')), "Gesamtzeit: " + format_duration(app->total_time));
    };

    fakes.input.wiggle();
    step(Duration::from_millis(1700));
    expect_one_total("in front since the start, no entry yet");
    fakes.probe.title = "Browser";
    fakes.input.wiggle();
    step(poll);
    step(Duration::from_millis(2300));
    expect_one_total("counting on a new title after a switch");
    fakes.probe.title = "Editor";
    fakes.input.wiggle();
    step(poll);
    step(Duration::from_millis(900));
    expect_one_total("counting on a title with an entry");
    step(checked_add(app->inactivity_limit, Duration::from_nanos(1)));
    ASSERT_TRUE(app->is_paused);
    step(Duration::from_secs(7));
    expect_one_total("paused");
}

}  // namespace
}  // namespace fok
