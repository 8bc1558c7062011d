// The tracking engine against a fake clock and scripted titles and input.
#include "app/tracking/tracking.h"

#include "app/frame.h"
#include "app/report/report_file.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <string>

namespace fok {
namespace {

using test::FakeSeams;

std::uint64_t nanos_of(Duration d) {
    return d.secs * Duration::k_nanos_per_sec + d.nanos;
}
// `num` / `den` of `d`, to the nanosecond.
Duration part_of(Duration d, std::uint64_t num, std::uint64_t den) {
    return Duration::from_nanos(nanos_of(d) * num / den);
}
Duration polls(std::uint64_t num, std::uint64_t den = 1) {
    return part_of(k_poll_interval, num, den);
}
Duration sum(std::initializer_list<Duration> parts) {
    Duration total;
    for (const Duration d : parts) total = checked_add(total, d);
    return total;
}

class Tracking : public ::testing::Test {
protected:
    FakeSeams fakes;
    std::unique_ptr<ActivityApp> app;

    void SetUp() override { app = std::make_unique<ActivityApp>(fakes.seams()); }

    Duration stored(const std::string& title) const { return app->window_times.stored(title); }
    void step_after_ms(std::uint64_t ms) { step_after(Duration::from_millis(ms)); }
    void step_after(Duration d) {
        fakes.clock.advance(d);
        tracking_step(*app);
    }
    Duration limit() const { return app->inactivity_limit; }
    // Idle past the limit by a second, in one step: paused.
    void rest_past_the_limit() {
        fakes.clock.advance(checked_add(limit(), Duration::from_secs(1)));
        tracking_step(*app);
    }
};

TEST_F(Tracking, ConstructionDefaults) {
    EXPECT_EQ(app->current_title, "Editor");
    EXPECT_TRUE(app->window_times.empty());
    EXPECT_EQ(app->total_time, Duration{});
    EXPECT_EQ(app->target_input, "00:00");
    EXPECT_FALSE(app->target_time);
    EXPECT_FALSE(app->show_about || app->show_settings || app->surprise_shown_at || app->dedication_shown_at);
    EXPECT_EQ(app->inactivity_limit, Duration::from_secs(60));
    EXPECT_EQ(app->max_rows, 15u);
    EXPECT_EQ(fakes.probe.calls, 1);
}

TEST_F(Tracking, NoTitleAtStartIsUnknownWindow) {
    fakes.probe.title.reset();
    ActivityApp fresh(fakes.seams());
    EXPECT_EQ(fresh.current_title, "Unbekanntes Fenster");
}

TEST_F(Tracking, PollsOnlyStrictlyAfterThePollInterval) {
    step_after(k_poll_interval);
    EXPECT_EQ(fakes.probe.calls, 1) << "exactly the poll interval must not poll";
    fakes.clock.advance_ns(1);
    tracking_step(*app);
    EXPECT_EQ(fakes.probe.calls, 2);
}

TEST_F(Tracking, SwitchCreditsOldTitleUpToThePoll) {
    const Duration short_step = polls(3, 5);
    fakes.input.wiggle();
    step_after(short_step);  // activity, no poll yet
    fakes.probe.title = "Browser";
    step_after(short_step);  // past the interval since construction: polls, sees Browser
    EXPECT_EQ(app->current_title, "Browser");
    EXPECT_EQ(stored("Editor"), sum({short_step, short_step}));
    EXPECT_EQ(app->window_times.find("Browser"), ActivityTable::npos);
    step_after(polls(1, 2));
    EXPECT_EQ(app->total_time, sum({short_step, short_step, polls(1, 2)}));
}

TEST_F(Tracking, SwitchAndBackBetweenPollsCreditsNothing) {
    const Duration first = sum({k_poll_interval, Duration::from_millis(1)});
    step_after(first);
    fakes.probe.title = "Browser";
    step_after(polls(1, 5));  // no poll: a fifth of the interval since the last one
    fakes.probe.title = "Editor";
    step_after(polls(9, 10));  // polls, sees Editor again
    EXPECT_TRUE(app->window_times.empty());
    EXPECT_EQ(app->current_title, "Editor");
    EXPECT_EQ(app->total_time, sum({first, polls(1, 5), polls(9, 10)}));
}

TEST_F(Tracking, IdleExactlyTheLimitKeepsCounting) {
    fakes.clock.advance(limit());
    tracking_step(*app);
    EXPECT_FALSE(app->is_paused);
    fakes.clock.advance_ns(1);
    tracking_step(*app);
    EXPECT_TRUE(app->is_paused);
    // The idle stretch up to the pause is credited to the current title.
    EXPECT_EQ(stored("Editor"), sum({limit(), Duration::from_nanos(1)}));
    EXPECT_EQ(app->total_time, sum({limit(), Duration::from_nanos(1)}));
}

TEST_F(Tracking, PausedTotalStandsStillAndTitleChangesAreIgnored) {
    rest_past_the_limit();
    ASSERT_TRUE(app->is_paused);
    const Duration at_pause = app->total_time;
    fakes.probe.title = "Benachrichtigung";
    step_after(polls(10));
    EXPECT_EQ(app->current_title, "Editor");
    EXPECT_EQ(app->total_time, at_pause);
    EXPECT_EQ(app->window_times.find("Benachrichtigung"), ActivityTable::npos);
}

TEST_F(Tracking, ResumeCountsForOldTitleThenSwitches) {
    rest_past_the_limit();
    fakes.probe.title = "Browser";
    step_after(polls(20));  // paused: discarded
    const Duration at_pause = app->total_time;
    fakes.input.wiggle();
    step_after(polls(1, 5));  // resumes for Editor; the last poll was a fifth of the interval ago
    EXPECT_FALSE(app->is_paused);
    EXPECT_EQ(app->current_title, "Editor");
    EXPECT_EQ(app->total_time, at_pause);
    step_after(polls(9, 10));  // polls: credits this step to Editor, switches
    EXPECT_EQ(app->current_title, "Browser");
    EXPECT_EQ(stored("Editor"), checked_add(at_pause, polls(9, 10)));
}

// The frame loop as the shell runs it while the input goes to other windows
// (no events of its own): each frame asks for the next one a second later,
// or sooner when tracking wants its step by the next poll.
class TrackingInTheFrameLoop : public Tracking {
protected:
    static Duration minus(Duration a, Duration b) { return duration_between(Instant{} + b, Instant{} + a); }
    Duration next_frame_gap() {
        const std::optional<Duration> due = next_step_due(*app);
        return due && *due < k_longest_frame_gap ? *due : k_longest_frame_gap;
    }
    // Runs the frames up to `by` since the last one; the time left until
    // the frame after.
    Duration frames_for(Duration by) {
        Duration gap = next_frame_gap();
        while (gap <= by) {
            fakes.clock.advance(gap);
            tracking_step(*app);
            by = minus(by, gap);
            gap = next_frame_gap();
        }
        return minus(gap, by);
    }
};

// Input comes at any moment between two once-a-second frames of the pause;
// the frame after it resumes for the old title, and the poll that takes the
// new window comes at most the poll interval (and the nanosecond it waits
// for) later.
TEST_F(TrackingInTheFrameLoop, ResumeAfterAWindowChangeGivesTheOldTitleAtMostThePollInterval) {
    const Duration offsets[] = {Duration{}, Duration::from_millis(1), k_poll_interval,
                                checked_add(k_poll_interval, Duration::from_nanos(1)),
                                minus(k_longest_frame_gap, Duration::from_nanos(1))};
    for (const Duration offset : offsets) {
        SCOPED_TRACE(testing::Message() << "input " << offset.secs << " s " << offset.nanos << " ns after a frame");
        fakes.probe.title = "Editor";
        app = std::make_unique<ActivityApp>(fakes.seams());
        // Once-a-second frames until the pause, then another window in front.
        while (!app->is_paused) {
            fakes.clock.advance(k_longest_frame_gap);
            tracking_step(*app);
        }
        fakes.probe.title = "Browser";
        for (int frame = 0; frame < 5; ++frame) {
            fakes.clock.advance(k_longest_frame_gap);
            tracking_step(*app);
        }
        ASSERT_TRUE(app->is_paused);
        ASSERT_EQ(app->current_title, "Editor");
        ASSERT_FALSE(next_step_due(*app)) << "a pause needs no frame sooner than a second";
        const Duration at_pause = stored("Editor");

        const Duration left = frames_for(offset);
        fakes.input.wiggle();
        fakes.clock.advance(left);
        tracking_step(*app);  // the first frame after the input resumes
        ASSERT_FALSE(app->is_paused);
        ASSERT_EQ(app->current_title, "Editor");
        for (int frame = 0; frame < 3 && app->current_title == "Editor"; ++frame) {
            fakes.clock.advance(next_frame_gap());
            tracking_step(*app);
        }
        EXPECT_EQ(app->current_title, "Browser");
        EXPECT_LE(minus(stored("Editor"), at_pause), checked_add(k_poll_interval, Duration::from_nanos(1)));
        EXPECT_FALSE(next_step_due(*app)) << "once the poll came, the second's frame will do";
    }
}

TEST_F(Tracking, InputAfterLimitPausesThenResumesInOneStep) {
    const Duration step = part_of(limit(), 3, 2);
    fakes.clock.advance(step);
    fakes.input.wiggle();
    tracking_step(*app);
    EXPECT_FALSE(app->is_paused);
    EXPECT_EQ(stored("Editor"), step);
    EXPECT_EQ(app->total_time, step);
}

TEST_F(Tracking, HeldKeyCountsOnceThenUserIsIdle) {
    fakes.input.keys = {0x41};
    step_after_ms(1000);  // key goes down: activity
    EXPECT_EQ(app->keys_snapshot, (KeyList{0x41}));
    rest_past_the_limit();  // still held, nothing changed
    EXPECT_TRUE(app->is_paused);
}

TEST_F(Tracking, ActivityKindsAllCount) {
    struct Case {
        const char* what;
        void (*change)(test::ScriptedInput&);
    };
    const Case cases[] = {
        {"cursor x", [](test::ScriptedInput& in) { in.mouse.x += 5; }},
        {"cursor y", [](test::ScriptedInput& in) { in.mouse.y -= 1; }},
        {"side button", [](test::ScriptedInput& in) { in.mouse.buttons[4] = true; }},
        {"event between readings", [](test::ScriptedInput& in) { ++in.mouse.event_serial; }},
        {"key down", [](test::ScriptedInput& in) { in.keys.push_back(0x20); }},
    };
    for (const auto& c : cases) {
        FakeSeams f;
        ActivityApp a(f.seams());
        f.clock.advance(checked_add(a.inactivity_limit, Duration::from_secs(1)));
        tracking_step(a);
        ASSERT_TRUE(a.is_paused) << c.what;
        c.change(f.input);
        f.clock.advance_ms(10);
        tracking_step(a);
        EXPECT_FALSE(a.is_paused) << c.what;
        EXPECT_EQ(a.last_activity, f.clock.now()) << c.what;
    }
}

TEST_F(Tracking, EmptyTableTotalIsRunningSegment) {
    step_after_ms(1234);
    EXPECT_EQ(app->total_time, Duration::from_millis(1234));
    EXPECT_TRUE(app->window_times.empty());
}

TEST_F(Tracking, TotalIsSumOfEntriesPlusRunningSegment) {
    const char* titles[] = {"A", "B", "C", "A"};
    const Duration step = polls(2);  // each step polls
    for (const char* t : titles) {
        fakes.probe.title = t;
        fakes.input.wiggle();
        step_after(step);
    }
    // Editor a step, A a step and one more, B and C a step each; A is
    // running since the last poll.
    EXPECT_EQ(stored("Editor"), step);
    EXPECT_EQ(stored("A"), step);
    EXPECT_EQ(app->total_time, sum({step, step, step, step}));
    step_after(polls(3, 5));
    EXPECT_EQ(app->total_time, sum({step, step, step, step, polls(3, 5)}));
}

// The clock read afresh here and the report lines of the title cases below
// are whole seconds, so their steps are too: each of them polls.
static_assert(k_poll_interval < Duration::from_secs(1), "these cases step a second at a time and expect a poll");

TEST_F(Tracking, ReadsMouseBeforeKeysAndTheClockAfresh) {
    // Each "now" is a fresh reading: a clock that moves on every reading makes
    // the credited time differ from the poll instant.
    test::FakeClock ticking(Instant{0});
    ticking.ns_per_read = 7;
    FakeSeams f;
    Seams s = f.seams();
    Seams seams{ticking, s.probe, s.input, s.audio, s.save_dialog, s.textures, s.url_opener, s.disk};
    ActivityApp a(seams);
    EXPECT_EQ(a.segment_start.nanos, 7);
    EXPECT_EQ(a.last_activity.nanos, 14);
    EXPECT_EQ(a.last_poll.nanos, 21);
    ticking.t.nanos += 1'000'000'000;
    f.probe.title = "Neu";
    tracking_step(a);
    // Readings in order: poll check, credit, new segment start, last poll,
    // idle check, total.
    const std::int64_t base = 1'000'000'021;
    EXPECT_EQ(a.window_times.stored("Editor"), (Duration{1, 28}));
    EXPECT_EQ(a.segment_start.nanos, base + 21);
    EXPECT_EQ(a.last_poll.nanos, base + 28);
    EXPECT_EQ(a.total_time, (Duration{1, 28 + 21}));
}

// Titles with line breaks and other control characters, from the first probe
// and from a later poll: each is counted under its one-line form, so a table
// row and a report line stay one line.
TEST(TrackingTitles, ControlCharactersBecomeBlanksInTableAndReport) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string probed;
        std::string key;
    };
    const Case cases[] = {
        {"line feed", "Zeile 1\nZeile 2", "Zeile 1 Zeile 2"},
        {"carriage return", "Zeile 1\rZeile 2", "Zeile 1 Zeile 2"},
        {"CR LF", "Zeile 1\r\nZeile 2", "Zeile 1  Zeile 2"},
        {"NUL in the middle", "vor\0nach"s, "vor nach"},
        {"DEL", "x\x7Fy", "x y"},
        {"next line U+0085", "x\xC2\x85y", "x y"},
        {"C1 U+009B", "x\xC2\x9By", "x y"},
        {"line separator U+2028", "x\xE2\x80\xA8y", "x y"},
        {"paragraph separator U+2029", "x\xE2\x80\xA9y", "x y"},
        {"tab", "x\ty", "x y"},
        {"only a line feed", "\n", " "},
        {"umlauts and emoji unchanged", "Grüße aus Köln 😀🎉", "Grüße aus Köln 😀🎉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempCwd cwd;

        // Polled: Editor 1 s, the title 2 s, then "Danach" running for 3 s.
        {
            FakeSeams f;
            ActivityApp a(f.seams());
            f.probe.title = c.probed;
            f.clock.advance_ms(1000);
            tracking_step(a);
            EXPECT_EQ(a.current_title, c.key);
            f.probe.title = "Danach";
            f.clock.advance_ms(2000);
            tracking_step(a);
            f.clock.advance_ms(3000);
            tracking_step(a);
            EXPECT_EQ(a.window_times.stored(c.key), Duration::from_secs(2));
            if (c.probed != c.key) {
                EXPECT_EQ(a.window_times.find(c.probed), ActivityTable::npos);
            }
            ASSERT_TRUE(
                write_report(a.window_times, a.current_title, a.segment_start, a.is_paused, "polled.txt", f.clock));
            EXPECT_EQ(test::read_text(cwd.dir() / "polled.txt"),
                      "Gesamtzeit: 00:00:06\nDanach: 00:00:03\n" + c.key + ": 00:00:02\nEditor: 00:00:01\n");
        }

        // The first probe, at construction: the report's line for the
        // current title without an entry.
        {
            FakeSeams f;
            f.probe.title = c.probed;
            ActivityApp a(f.seams());
            EXPECT_EQ(a.current_title, c.key);
            f.clock.advance_ms(1000);
            tracking_step(a);
            ASSERT_TRUE(
                write_report(a.window_times, a.current_title, a.segment_start, a.is_paused, "first.txt", f.clock));
            EXPECT_EQ(test::read_text(cwd.dir() / "first.txt"), "Gesamtzeit: 00:00:01\n" + c.key + ": 00:00:01\n");
        }
    }
}

TEST(TrackingTitles, TitlesThatDifferOnlyInControlCharactersAreOneTitle) {
    FakeSeams f;
    f.probe.title = "Chat\n(3 neu)";
    ActivityApp a(f.seams());
    f.probe.title = "Chat\t(3 neu)";
    f.clock.advance_ms(1000);
    tracking_step(a);
    f.probe.title = "Chat\xE2\x80\xA8(3 neu)";
    f.clock.advance_ms(1000);
    tracking_step(a);
    EXPECT_EQ(a.current_title, "Chat (3 neu)");
    EXPECT_TRUE(a.window_times.empty()) << "no switch, so nothing credited yet";
    EXPECT_EQ(a.total_time, Duration::from_secs(2));
}

}  // namespace
}  // namespace fok
