// The day the installed program lives through on a Wayland desktop (GNOME,
// KDE Plasma), told once for every desktop's test: its window is an XWayland
// client as on a user's desktop, the check box is ticked by a click, three
// native windows take the front by the desktop's own means, a stretch without
// input past the limit pauses the count until input through the compositor
// comes again, and the report written at SIGTERM holds each window's time by
// the test's own clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/report/report_file.h"
#include "e2e/desktop.h"
#include "ui/harness.h"

namespace fok::e2e {

using SteadyClock = std::chrono::steady_clock;

// What the test does on its desktop the way a user does it there.
struct DesktopHands {
    struct Opened {
        std::shared_ptr<void> window;  // closes the window when released
        SteadyClock::time_point in_front_since;
    };
    // Opens a native window titled `title`, which takes the front; no window
    // when it did not.
    std::function<Opened(const std::string& title)> open;
    // Brings the window titled `title` back to the front as a user does,
    // which is input as well.
    std::function<::testing::AssertionResult(const std::string& title)> switch_to;
    // Input through the compositor as a device's: the pointer moves a little.
    std::function<bool()> nudge;
};

inline double seconds_between(SteadyClock::time_point from, SteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Where the GUI lays out the widget labelled `label` at the window's size,
// from a run of the same GUI without a GPU.
inline std::optional<Geometry> widget_in(const std::string& window, const std::string& label) {
    const auto size = window_geometry(window);
    if (!size) return std::nullopt;
    test::UiHarness layout(ImVec2(static_cast<float>(size->width), static_cast<float>(size->height)));
    layout.frame();
    layout.frame();
    const TraceItem* item = layout.find(label);
    if (item == nullptr) return std::nullopt;
    return Geometry{static_cast<int>(item->min.x), static_cast<int>(item->min.y),
                    static_cast<int>(item->max.x - item->min.x), static_cast<int>(item->max.y - item->min.y)};
}

inline void live_a_day_with_a_pause(const fs::path& program, const DesktopHands& hands) {
    const std::string save_on_exit = "Aktivität beim Schließen speichern";
    using namespace std::chrono_literals;
    // The pause comes after this long without input unless the user changed it.
    const Duration idle_limit = test::UiHarness().app->inactivity_limit;
    const auto idle_limit_ms = std::chrono::milliseconds(idle_limit.secs * 1000 + idle_limit.nanos / 1'000'000);
    const double idle_limit_s = std::chrono::duration<double>(idle_limit_ms).count();

    TempDir dir;
    const auto started = SteadyClock::now();
    ProgramProcess fokulator(program, dir.path());
    const std::string window = wait_for_window_of(fokulator.pid(), "^Fokulator$", 30);
    ASSERT_FALSE(window.empty()) << "no window titled Fokulator on XWayland; stderr: " << fokulator.stderr_text();
    // The first frames come a moment after the window.
    std::this_thread::sleep_for(1s);
    const auto box = widget_in(window, save_on_exit);
    ASSERT_TRUE(box) << "the layout has no check box " << save_on_exit;
    ASSERT_TRUE(tick_check_box(window, *box));

    const std::string first = "Erstes Fenster – Größe ä";
    const std::string second = "Zweites Fenster 😀 ß";
    const std::string third = "Drittes Fenster nach der Pause ✓";
    const DesktopHands::Opened first_window = hands.open(first);
    ASSERT_TRUE(first_window.window) << "the first window did not take the front";
    const DesktopHands::Opened second_window = hands.open(second);
    ASSERT_TRUE(second_window.window) << "the second window did not take the front";

    ASSERT_TRUE(hands.switch_to(first));
    const auto first_again = SteadyClock::now();
    std::this_thread::sleep_until(first_again + 3s);
    ASSERT_TRUE(hands.switch_to(second));
    const auto second_again = SteadyClock::now();
    std::this_thread::sleep_until(second_again + 2s);
    ASSERT_TRUE(hands.switch_to(first));
    const auto last_switch = SteadyClock::now();

    // Two more seconds in front, then the limit and 15 s more without any
    // input: 17 s past the limit. Pointer motion ends it; a window opened
    // after it takes the front, so its time can only come from counting that
    // resumed.
    std::this_thread::sleep_until(last_switch + 2s + idle_limit_ms + 15s);
    ASSERT_TRUE(hands.nudge());
    const auto woken = SteadyClock::now();
    const DesktopHands::Opened third_window = hands.open(third);
    ASSERT_TRUE(third_window.window) << "the third window did not take the front";
    std::this_thread::sleep_until(woken + 5s);
    ASSERT_EQ(::kill(fokulator.pid(), SIGTERM), 0);
    const auto ended = SteadyClock::now();
    const auto status = fokulator.wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not end after SIGTERM";
    EXPECT_EQ(*status, 0) << fokulator.stderr_text();

    const std::string text = read_file(dir.path() / report_file_name());
    const double first_before = seconds_between(first_window.in_front_since, second_window.in_front_since) +
                                seconds_between(first_again, second_again);
    const double second_in_front =
        seconds_between(second_window.in_front_since, first_again) + seconds_between(second_again, last_switch);
    const double idle = seconds_between(last_switch, woken);
    const double after_input = seconds_between(woken, ended);
    std::printf(
        "%sby the test's clock: first %.1f s before the idle stretch, second %.1f s, idle %.1f s, "
        "%.1f s after the input, %.1f s in all\n",
        text.c_str(), first_before, second_in_front, idle, after_input, seconds_between(started, ended));
    ASSERT_TRUE(is_complete_report(text)) << "stderr: " << fokulator.stderr_text();
    const auto lines = report_lines(text);
    for (const std::string& title : {first, second, third, std::string("Fokulator")}) {
        ASSERT_TRUE(lines.count(title)) << "no line for " << title << ":\n" << text;
    }
    // Each switch is seen within about 1.5 s (the desktop's news, then a poll
    // every 500 ms in frames at least a second apart), and a line loses
    // under a second to rounding down.
    EXPECT_NEAR(lines.at(second), second_in_front, 2.5) << text;
    // The first window keeps the limit of its idle stretch and loses the
    // rest: the compositor tells of idleness 1 s after the last input, and
    // the next frame sees it.
    EXPECT_GE(lines.at(first), first_before + idle_limit_s - 2.5) << text;
    EXPECT_LE(lines.at(first), first_before + idle_limit_s + 5) << text;
    EXPECT_LT(lines.at(first), first_before + idle - 10) << "the idle stretch past the limit was counted:\n" << text;
    // Nor did any other line take it: the total misses all of it but the
    // few seconds the pause may come late.
    EXPECT_LE(lines.at("Gesamtzeit"), seconds_between(started, ended) - (idle - idle_limit_s) + 4) << text;
    // Counting resumed with the input: it is learned at once, the window
    // opened then is seen within a poll or two.
    EXPECT_GE(lines.at(third), after_input - 3.5) << text;
    EXPECT_LE(lines.at(third), after_input + 1) << text;
}

}  // namespace fok::e2e
