// What keeping the report on disk costs when a day brings many titles: a
// title that ticks (a clock in a browser tab) makes a new one every second,
// and the kept report must still write a bounded number of bytes an hour,
// lose at most a bounded stretch to a kill, and keep every title. Frames a
// second apart on the fake clock, real files, bytes counted at the disk seam.
#include "app/report/kept_report.h"
#include "app/report/report_file.h"
#include "app/report/save_flow.h"
#include "app/tracking/tracking.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace fok {

void PrintTo(const Duration& d, std::ostream* os) {
    *os << d.secs << " s " << d.nanos << " ns";
}

namespace {

using test::ByteCountingDisk;
using test::TempCwd;

constexpr Duration k_frame = Duration::from_secs(1);
constexpr std::uint64_t k_day_secs = 12 * 3600;
// Below a short table nothing changes; a long table is a long day of a
// ticking title.
constexpr std::size_t k_short_table = 1'000;
constexpr std::size_t k_long_table = 40'000;

// A title as a clock in a browser tab makes it: a new one every second.
std::string ticking_title(std::uint64_t second) {
    char title[64];
    std::snprintf(title, sizeof title, "(%02llu:%02llu:%02llu) Countdown-Timer - Mozilla Firefox",
                  static_cast<unsigned long long>(second / 3600), static_cast<unsigned long long>(second / 60 % 60),
                  static_cast<unsigned long long>(second % 60));
    return title;
}

std::uint64_t micros(Duration d) {
    return d.secs * 1'000'000 + d.nanos / 1000;
}

// The report of a table of `titles` titles of `length` bytes each.
std::string report_of(std::size_t titles, std::size_t length) {
    ActivityTable table;
    for (std::size_t i = 0; i < titles; ++i) {
        std::string title = std::to_string(i);
        title.resize(length, 'x');
        table.credit(title, Duration::from_secs(59 * 60 + 59));
    }
    return report_text(Reading(table, table.title(0), Instant{}, /*is_paused=*/true, Instant{}));
}

// Short reports keep the period they always had; longer ones wait longer,
// never past the ceiling, and at a pace whose hour leaves room in the
// budget for one more rewrite.
TEST(KeptReportBudget, ThePeriodGrowsWithTheReportBetweenItsFloorAndCeiling) {
    struct Short {
        const char* what;
        std::size_t bytes;
    };
    const Short shorts[] = {
        {"nothing", 0},
        {"a short table of a ticking clock", report_of(k_short_table - 1, 44).size()},
        {"a short table of 255 characters a title", report_of(k_short_table - 1, 255).size()},
    };
    for (const Short& s : shorts) EXPECT_EQ(KeptReport::rewrite_period(s.bytes), KeptReport::k_rewrite_every) << s.what;

    EXPECT_EQ(KeptReport::rewrite_period(KeptReport::k_write_budget), KeptReport::k_rewrite_ceiling);
    EXPECT_EQ(KeptReport::rewrite_period(2 * KeptReport::k_write_budget), KeptReport::k_rewrite_ceiling);

    Duration before = KeptReport::rewrite_period(0);
    bool grew = false;
    for (std::size_t bytes = 0; bytes <= KeptReport::k_write_budget; bytes += 9'973) {
        const Duration period = KeptReport::rewrite_period(bytes);
        EXPECT_GE(period, before) << bytes << " bytes";
        EXPECT_GE(period, KeptReport::k_rewrite_every) << bytes << " bytes";
        EXPECT_LE(period, KeptReport::k_rewrite_ceiling) << bytes << " bytes";
        if (period > KeptReport::k_rewrite_every && period < KeptReport::k_rewrite_ceiling) {
            grew = true;
            // An hour of rewrites this long apart, and one more.
            EXPECT_LE(bytes * micros(KeptReport::k_write_budget_window),
                      (KeptReport::k_write_budget - bytes) * micros(period))
                << bytes << " bytes";
        }
        before = period;
    }
    EXPECT_TRUE(grew);
}

struct Write {
    Instant at;
    std::uint64_t bytes;
    std::size_t titles;  // in the table when it was written
};

// The most the rewrites wrote in any stretch of one budget window.
std::uint64_t busiest_window(const std::vector<Write>& writes) {
    std::uint64_t most = 0;
    std::uint64_t in_window = 0;
    std::size_t first = 0;
    for (const Write& w : writes) {
        in_window += w.bytes;
        while (duration_between(writes[first].at, w.at) >= KeptReport::k_write_budget_window) {
            in_window -= writes[first++].bytes;
        }
        most = std::max(most, in_window);
    }
    return most;
}

// Twelve hours of a ticking title through the real tracking step and kept
// report: every frame changes the table, so the longest gap between two
// writes is what a kill costs at most.
TEST(KeptReportBudget, ADayOfATickingTitleKeepsToTheBudgetAndTheCeiling) {
    TempCwd cwd;
    test::FakeSeams fakes;
    ByteCountingDisk disk(fakes.disk);
    fakes.probe.title = ticking_title(0);
    Seams seams = fakes.seams();
    ActivityApp app(Seams{seams.clock, seams.probe, seams.input, seams.audio, seams.save_dialog, seams.textures,
                          seams.url_opener, disk});
    app.save_on_exit = true;

    std::vector<Write> writes;
    for (std::uint64_t second = 0; second <= k_day_secs; ++second) {
        if (second > 0) fakes.clock.advance(k_frame);
        fakes.input.wiggle();
        fakes.probe.title = ticking_title(second);
        tracking_step(app);
        const std::uint64_t before = disk.bytes;
        keep_report(app);
        if (disk.bytes != before) writes.push_back({fakes.clock.t, disk.bytes - before, app.window_times.size()});
    }
    ASSERT_GE(app.window_times.size(), k_long_table) << "the day reaches the long table, and goes beyond it";
    ASSERT_GE(writes.size(), 2u);

    EXPECT_LE(busiest_window(writes), KeptReport::k_write_budget);

    Duration kill_bound;
    Duration kill_bound_long;
    for (std::size_t i = 1; i < writes.size(); ++i) {
        const Duration gap = duration_between(writes[i - 1].at, writes[i].at);
        kill_bound = std::max(kill_bound, gap);
        if (writes[i - 1].titles >= k_long_table) kill_bound_long = std::max(kill_bound_long, gap);
        // No longer than its own length asks, to the next frame.
        EXPECT_LE(gap, checked_add(KeptReport::rewrite_period(writes[i].bytes), k_frame)) << "write " << i;
        if (writes[i].titles < k_short_table) {
            EXPECT_EQ(gap, KeptReport::k_rewrite_every) << "write " << i << " as before";
        }
    }
    EXPECT_LE(kill_bound, KeptReport::k_rewrite_ceiling);
    EXPECT_GT(kill_bound_long, KeptReport::k_rewrite_every) << "the long table is written less often";
    EXPECT_LE(kill_bound_long, KeptReport::k_rewrite_ceiling);

    // Every title stays: the last write holds them all, and so does the
    // report at the end.
    const std::string kept = test::read_text(*app.kept_report.path());
    EXPECT_EQ(static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n')), writes.back().titles + 2)
        << "the total, every title, the one in front";
    save_at_exit(app);
    const std::string final_report = test::read_text(*app.kept_report.path());
    EXPECT_EQ(static_cast<std::size_t>(std::count(final_report.begin(), final_report.end(), '\n')),
              app.window_times.size() + 2);
    EXPECT_NE(final_report.find(ticking_title(0) + ": 00:00:01\n"), std::string::npos);
}

// Frames many times a second (the user moving the mouse) put a write at
// any instant, not at whole seconds: the budget holds all the same, and the
// text of a long table is built when a write may be due, hardly ever
// without being written.
TEST(KeptReportBudget, AtManyFramesASecondALongTableKeepsToTheBudgetAndIsMadeTextOncePerWrite) {
    TempCwd cwd;
    test::RecordingDisk recording;
    ByteCountingDisk disk(recording);
    KeptReport kept(disk);
    ActivityTable table;
    for (std::uint64_t i = 0; i < k_long_table; ++i) table.credit(ticking_title(i), k_frame);
    std::uint64_t second = k_long_table;
    int built = 0;
    const KeptReport::Text text = [&] {
        ++built;
        return report_text(Reading(table, ticking_title(second), Instant{}, /*is_paused=*/true, Instant{}));
    };

    constexpr int k_frames_per_sec = 60;
    Instant now{1'000'000'000};
    kept.update(true, now, text);
    const int claims = disk.writes;
    std::vector<Write> writes;
    for (int frame = 0; frame < 3 * 3600 * k_frames_per_sec; ++frame) {
        now = now + Duration::from_nanos(1'000'000'000 / k_frames_per_sec);
        if (frame % k_frames_per_sec == 0) table.credit(ticking_title(second++), k_frame);
        const std::uint64_t before = disk.bytes;
        kept.update(true, now, text);
        if (disk.bytes != before) writes.push_back({now, disk.bytes - before, table.size()});
    }
    const int rewrites = disk.writes - claims;
    ASSERT_GT(rewrites, 0);
    EXPECT_LE(built, claims + rewrites + rewrites / 10) << "at most one build in ten without its write";
    EXPECT_LE(busiest_window(writes), KeptReport::k_write_budget);
    Duration most_over;
    for (std::size_t i = 1; i < writes.size(); ++i) {
        const Duration gap = duration_between(writes[i - 1].at, writes[i].at);
        EXPECT_LE(gap, KeptReport::k_rewrite_ceiling) << "write " << i;
        const Duration asked = KeptReport::rewrite_period(writes[i].bytes);
        if (gap > asked) most_over = std::max(most_over, duration_between(Instant{} + asked, Instant{} + gap));
    }
    // A write the hour has no room for yet waits seconds for it, not a
    // period more.
    EXPECT_LT(most_over, KeptReport::k_rewrite_every);
}

}  // namespace
}  // namespace fok
