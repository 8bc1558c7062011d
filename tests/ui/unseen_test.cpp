// The program's real GUI while nobody sees its window, driven as the shell
// drives it: the frame schedule answers each wake, which runs a frame or only
// the app's step. What must go on unseen (the save dialog's answer, the
// timed windows' 30 s, the alert, the status line's expiry) goes on without
// frames, and the window shows the result when it is seen again.
#include "app/frame.h"
#include "app/widgets/status_line.h"
#include "app/widgets/timed_window.h"
#include "app/widgets/top_bar.h"
#include "shell/frame_schedule.h"
#include "shell/toolkit_versions.h"
#include "support/temp_cwd.h"
#include "ui/harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fok {
namespace {

using test::ScriptedDialog;
using test::UiHarness;

// The ways the window can be out of sight, as the shell learns them: covered
// by others (the cover watch says so) or minimised, unmapped, on another
// workspace (the window's own events).
enum class Unseen { covered, minimised };

const char* name_of(Unseen way) {
    return way == Unseen::covered ? "covered" : "minimised";
}

constexpr Unseen k_ways[] = {Unseen::covered, Unseen::minimised};

constexpr std::uint64_t millis(Duration d) {
    return d.secs * 1000 + d.nanos / 1'000'000;
}

// The shell's loop without SDL: waits as long as the schedule says (the
// fake clock and the GUI clock move on by as much), then runs the wake.
class Loop {
public:
    explicit Loop(UiHarness& ui) : ui_(ui) { wake(); }
    ~Loop() { ui_.leave_schedule(); }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    void hide(Unseen way) {
        if (way == Unseen::covered) {
            covered_ = true;
        } else {
            schedule_.on_event(FrameEvent::hidden);
        }
    }
    void show(Unseen way) {
        if (way == Unseen::covered) {
            covered_ = false;
        } else {
            schedule_.on_event(FrameEvent::shown);
        }
    }
    // Runs every wake due within `span_ms`; ends at its end.
    void run_for(std::uint64_t span_ms) {
        const std::uint64_t end = now_ms_ + span_ms;
        for (;;) {
            const std::uint64_t due = now_ms_ + static_cast<std::uint64_t>(schedule_.wait_ms(now_ms_));
            if (due > end) break;
            move_to(due);
            wake();
        }
        move_to(end);
    }

    // An input event for the window (a key with the focus on it, the
    // pointer over it), then the wakes of the frame gap that follows.
    void input() {
        schedule_.on_event(FrameEvent::input);
        run_for(FrameSchedule::k_min_frame_gap_ms);
    }

    int frames = 0;
    int steps = 0;
    // Called before each wake, e.g. for input the reader will see.
    std::function<void()> before_wake;
    // Called after each wake with its time.
    std::function<void(std::uint64_t)> after_wake;

private:
    void move_to(std::uint64_t ms) {
        ui_.fakes.clock.advance_ms(ms - now_ms_);
        now_ms_ = ms;
    }
    void wake() {
        if (before_wake) before_wake();
        if (ui_.wake(schedule_, now_ms_, covered_)) {
            ++frames;
        } else {
            ++steps;
        }
        if (after_wake) after_wake(now_ms_);
    }

    UiHarness& ui_;
    FrameSchedule schedule_;
    std::uint64_t now_ms_ = 0;
    bool covered_ = false;
};

// The once-a-second wake the frame asks for.
const std::uint64_t k_gap_ms = millis(k_longest_frame_gap);

// The dialog answers while the window is out of sight: the next step writes
// the report and sets the status line, no frame runs, and the window shows
// the message once it is seen again.
TEST(Unseen, ASaveAnswerIsHandledAndShownWhenTheWindowShows) {
    for (const Unseen way : k_ways) {
        SCOPED_TRACE(name_of(way));
        test::TempCwd cwd;
        UiHarness ui;
        Loop loop(ui);
        ui.click("Speichern");
        ASSERT_TRUE(ui.fakes.dialog->wait_for_calls(1)) << "the dialog was never asked";
        loop.run_for(k_gap_ms);  // the click's frames settle while it is seen
        loop.hide(way);
        loop.run_for(2 * k_gap_ms);
        const int frames_before = loop.frames;

        const std::filesystem::path path = cwd.dir() / "bericht.txt";
        ui.fakes.dialog->answer(ScriptedDialog::picked(path.string()));
        ui.app->save_worker.join();  // its answer is sent
        loop.run_for(k_gap_ms);

        EXPECT_FALSE(ui.app->pending_save) << "the answer was not taken";
        const std::string said = "Erfolgreich gespeichert unter: " + path.string();
        EXPECT_EQ(ui.app->status_message, said);
        EXPECT_NE(test::read_text(path).find("Editor"), std::string::npos) << "the report was not written";
        EXPECT_EQ(loop.frames, frames_before) << "a frame ran for a window nobody sees";
        EXPECT_GT(loop.steps, 0);

        loop.show(way);
        loop.run_for(k_gap_ms);
        EXPECT_GT(loop.frames, frames_before);
        EXPECT_TRUE(ui.shows(said));
    }
}

// The settings burst's clicks, spread over half of its window: the surprise
// opens with its picture.
void open_surprise(UiHarness& ui) {
    const std::uint64_t click_gap = millis(k_settings_burst.window) / (2 * k_settings_burst.clicks);
    for (std::uint32_t i = 0; i < k_settings_burst.clicks; ++i) {
        if (i > 0) ui.fakes.clock.advance_ms(click_gap);
        ui.click("Einstellungen");
    }
}

// A timed window opened before the window went out of sight closes at its
// 30 s all the same, its picture released, without a frame.
TEST(Unseen, ATimedWindowClosesAfterItsLifeAndReleasesItsPicture) {
    for (const Unseen way : k_ways) {
        SCOPED_TRACE(name_of(way));
        UiHarness ui;
        Loop loop(ui);
        open_surprise(ui);
        ASSERT_TRUE(ui.app->surprise_shown_at) << "the tenth click did not open the surprise";
        ASSERT_TRUE(ui.app->surprise_texture);
        ASSERT_EQ(ui.fakes.textures.live, 1);
        const Instant opened = *ui.app->surprise_shown_at;
        loop.run_for(k_gap_ms);  // the clicks' frames settle while it is seen
        loop.hide(way);
        const int frames_before = loop.frames;

        const std::uint64_t left = millis(k_timed_window_life) - millis(duration_between(opened, ui.fakes.clock.t));
        loop.run_for(left - k_gap_ms);
        ASSERT_LT(duration_between(opened, ui.fakes.clock.t), k_timed_window_life);
        EXPECT_TRUE(ui.app->surprise_shown_at) << "closed before its time";
        EXPECT_EQ(ui.fakes.textures.live, 1);

        // Within a wake of its 30 s, as with a frame a second.
        loop.run_for(2 * k_gap_ms);
        EXPECT_FALSE(ui.app->surprise_shown_at);
        EXPECT_FALSE(ui.app->surprise_texture);
        EXPECT_EQ(ui.fakes.textures.live, 0);
        EXPECT_EQ(loop.frames, frames_before) << "a frame ran for a window nobody sees";

        loop.show(way);
        loop.run_for(k_gap_ms);
        EXPECT_GT(loop.frames, frames_before);
        EXPECT_FALSE(ui.window_open(test::k_surprise));
        EXPECT_TRUE(ui.window_open("Einstellungen"));
    }
}

// The target passed while nobody sees the window: the alert sounds then,
// once, not when the window shows again.
TEST(Unseen, TheAlertSoundsWhenTheTargetIsPassed) {
    for (const Unseen way : k_ways) {
        SCOPED_TRACE(name_of(way));
        UiHarness ui;
        Loop loop(ui);
        ui.click("Soll-Zeit");
        set_ctrl_down(ImGui::GetIO(), true);
        ui.press(ImGuiKey_A);
        set_ctrl_down(ImGui::GetIO(), false);
        ui.type("00:01");
        ui.press(ImGuiKey_Enter);
        ASSERT_EQ(ui.app->target_time, Duration::from_secs(60));
        // The user works elsewhere: the reader sees input at every wake.
        loop.before_wake = [&ui] { ui.fakes.input.wiggle(); };
        loop.run_for(k_gap_ms);  // the typing's frames settle while it is seen
        loop.hide(way);
        const int frames_before = loop.frames;

        loop.run_for(millis(*ui.app->target_time) - millis(ui.app->total_time) - k_gap_ms);
        EXPECT_TRUE(ui.fakes.audio.tones.empty()) << "sounded before the target";
        loop.run_for(2 * k_gap_ms);
        EXPECT_FALSE(ui.fakes.audio.tones.empty()) << "no alert while unseen";
        EXPECT_TRUE(ui.app->target_reached);
        EXPECT_EQ(loop.frames, frames_before) << "a frame ran for a window nobody sees";

        const std::size_t tones = ui.fakes.audio.tones.size();
        loop.show(way);
        loop.run_for(k_gap_ms);
        EXPECT_EQ(ui.fakes.audio.tones.size(), tones) << "sounded again when shown";
    }
}

// The keyboard focus can stay on a window that others cover: what is typed
// there still acts, in frames the input brings, and the wakes after it are
// steps again.
TEST(Unseen, KeysTypedIntoACoveredWindowAreTaken) {
    UiHarness ui;
    Loop loop(ui);
    ui.click("Soll-Zeit");
    ImGuiIO& io = ImGui::GetIO();
    set_ctrl_down(io, true);
    ui.press(ImGuiKey_A);
    set_ctrl_down(io, false);
    loop.run_for(k_gap_ms);  // the clicks' frames settle while it is seen
    loop.hide(Unseen::covered);
    const int frames_before = loop.frames;

    io.AddInputCharactersUTF8("00:01");
    loop.input();
    loop.input();  // 1.87 on holds text typed right after a key changed
    set_key_down(io, ImGuiKey_Enter, true);
    loop.input();
    set_key_down(io, ImGuiKey_Enter, false);
    loop.input();
    EXPECT_EQ(ui.app->target_time, Duration::from_secs(60)) << "the keys were not taken";
    EXPECT_GT(loop.frames, frames_before);

    const int frames_typed = loop.frames;
    const int steps_typed = loop.steps;
    loop.run_for(3 * k_gap_ms);
    // A frame or two may settle what the keys changed; then steps alone.
    EXPECT_LE(loop.frames, frames_typed + 2);
    EXPECT_GE(loop.steps, steps_typed + 1);
}

// The status line as the wakes see it: what it says, and when.
using StatusSeen = std::vector<std::pair<std::uint64_t, std::optional<std::string>>>;

// Two notes, one after the other, from the first frame on; the window out
// of sight a second later, before the first has had its time (or never,
// with none).
StatusSeen status_line_over(std::optional<Unseen> way, int& frames_unseen) {
    UiHarness ui;
    ui.app->start_note = "Erste Notiz";
    ui.fakes.probe.note = "Zweite Notiz";
    StatusSeen seen;
    Loop loop(ui);
    loop.after_wake = [&](std::uint64_t at) {
        if (seen.empty() || seen.back().second != ui.app->status_message) seen.emplace_back(at, ui.app->status_message);
    };
    loop.run_for(k_gap_ms);  // the first frame settles while it is seen
    if (way) loop.hide(*way);
    const int frames_before = loop.frames;
    loop.run_for(static_cast<std::uint64_t>(3 * k_status_seconds * 1000));
    frames_unseen = loop.frames - frames_before;
    return seen;
}

// The line expires and its queue moves on while nobody sees it exactly as
// with frames: the same messages at the same wakes.
TEST(Unseen, TheStatusLineExpiresAndItsQueueMovesOnAsWithFrames) {
    int frames = 0;
    const StatusSeen with_frames = status_line_over(std::nullopt, frames);
    ASSERT_GE(with_frames.size(), 3u);
    EXPECT_EQ(with_frames[0].second, "Erste Notiz");
    EXPECT_EQ(with_frames[1].second, "Zweite Notiz");
    EXPECT_EQ(with_frames.back().second, std::nullopt);
    for (const Unseen way : k_ways) {
        SCOPED_TRACE(name_of(way));
        int frames_unseen = -1;
        EXPECT_EQ(status_line_over(way, frames_unseen), with_frames);
        EXPECT_EQ(frames_unseen, 0);
    }
}

// A picture a step lets go of (the timed window's, at its 30 s) is freed on
// that same wake, as after a frame: nothing will draw it again.
TEST(Unseen, APictureAStepReleasesIsFreedOnThatWake) {
    for (const Unseen way : k_ways) {
        SCOPED_TRACE(name_of(way));
        UiHarness ui;
        Loop loop(ui);
        open_surprise(ui);
        ASSERT_TRUE(ui.app->surprise_texture) << "the tenth click did not open the surprise";
        loop.run_for(k_gap_ms);
        loop.hide(way);
        const int frames_before = loop.frames;
        int closing_wakes = 0;
        loop.after_wake = [&](std::uint64_t) {
            if (ui.app->surprise_texture || closing_wakes > 0) return;
            ++closing_wakes;
            EXPECT_EQ(ui.fakes.textures.waiting, 0) << "released by the step, not freed after it";
            EXPECT_EQ(ui.fakes.textures.freed, 1);
        };
        loop.run_for(millis(k_timed_window_life) + 2 * k_gap_ms);
        EXPECT_EQ(closing_wakes, 1) << "the picture was never released";
        EXPECT_EQ(loop.frames, frames_before) << "a frame ran for a window nobody sees";
    }
}

// The milliseconds until the schedule's next wake is due.
std::uint64_t until_due(const FrameSchedule& schedule, std::uint64_t now_ms) {
    return static_cast<std::uint64_t>(schedule.wait_ms(now_ms));
}

// What a covered window's frames put on the screen: nothing while it stays
// covered, though input runs them; the frame whose update brought the
// uncovering (the cover asked again after it) is presented at once.
TEST(Unseen, AFrameIsPresentedOnlyWhenTheCoverIsGoneAfterItsUpdate) {
    UiHarness ui;
    FrameSchedule schedule;
    std::uint64_t now = 0;
    bool covered = false;
    const auto wake_when_due = [&](const std::function<bool()>& cover) {
        const std::uint64_t wait = until_due(schedule, now);
        ui.fakes.clock.advance_ms(wait);
        now += wait;
        return ui.wake(schedule, now, cover);
    };
    const auto cover_now = [&] { return covered; };
    ASSERT_TRUE(wake_when_due(cover_now));
    EXPECT_EQ(ui.presents, 1) << "the first frame was not put on the screen";
    // What the first frames laid out settles: then only the frame gap's wakes.
    for (int i = 0; i < 10 && until_due(schedule, now) <= FrameSchedule::k_min_frame_gap_ms; ++i) {
        wake_when_due(cover_now);
    }

    covered = true;
    const int presents_covered = ui.presents;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(wake_when_due(cover_now)) << "a frame ran for a window nobody sees";
    schedule.on_event(FrameEvent::input);
    EXPECT_TRUE(wake_when_due(cover_now)) << "the input ran no frame";
    EXPECT_EQ(ui.presents, presents_covered) << "a covered window's frame was put on the screen";

    // The next input's frame: covered when the wake begins, in sight once
    // the update has read the desktop.
    schedule.on_event(FrameEvent::input);
    int asked = 0;
    const auto lifted_by_the_update = [&] { return ++asked == 1; };
    EXPECT_TRUE(wake_when_due(lifted_by_the_update));
    EXPECT_EQ(asked, 2) << "the cover was not asked again after the update";
    EXPECT_EQ(ui.presents, presents_covered + 1) << "the uncovered frame did not reach the screen";
    ui.leave_schedule();
}

}  // namespace
}  // namespace fok
