// The real program on headless sway follows native Wayland windows switched
// by the compositor, with real input from a virtual keyboard and pointer. The exit report
// holds what a user did: the time of each window in front, the idle stretches
// cut at the inactivity limit, and a key held down with nothing else counted
// as idle.
#include "program_on_wayland.h"

#include "app/widgets/top_bar.h"
#include "platform/linux/linux_backends.h"

namespace fok::test {
namespace {

// The limit the test sets, at the slider's least, and when the count pauses
// after the last input: the compositor says idle k_idle_after after it, and
// the program pauses a limit later.
constexpr std::chrono::seconds k_limit{k_limit_min};
constexpr auto k_pauses_after = k_limit + std::chrono::duration_cast<std::chrono::seconds>(wayland::k_idle_after);

TEST_F(ProgramOnWayland, TracksNativeWindowsAndPausesWhenIdleOrOnlyAKeyIsHeld) {
    const std::string window = start_program();
    ASSERT_FALSE(window.empty()) << "no window titled Fokulator; stderr: " << program_->stderr_text();
    ASSERT_TRUE(focus_title("Fokulator"));

    // The exit-report box, then the settings window's limit: a ctrl+click
    // turns the slider into a text field.
    const ImVec2 size = window_size(window);
    ASSERT_GT(size.x, 0) << "no geometry for window " << window;
    UiHarness layout(size);
    layout.frame();
    layout.frame();
    const TraceItem* settings_button = layout.find("Einstellungen");
    ASSERT_NE(settings_button, nullptr);
    const ImVec2 settings_at = centre(*settings_button);
    layout.click("Einstellungen");
    layout.frame();
    const TraceItem* limit = find_in(layout, "Einstellungen", "Inaktivitätsgrenze");
    ASSERT_NE(limit, nullptr) << "no limit slider in the settings window";
    const ImVec2 limit_at = centre(*limit);

    click_at(window, save_on_exit_box(window));
    click_at(window, settings_at);
    xdotool({"mousemove", "--window", window, coordinate(limit_at.x), coordinate(limit_at.y), "keydown", "ctrl",
             "click", "1", "keyup", "ctrl"});
    xdotool({"key", "ctrl+a", "type", std::to_string(k_limit.count())});
    xdotool({"key", "Return"});

    const std::string first = "Erstes Wayland-Fenster ä";
    const std::string second = "Zweites 😀 Fenster";
    Child first_window(foot(first));
    Child second_window(foot(second));
    ASSERT_TRUE(wait_until([&] { return has_window(first) && has_window(second); }, 20000ms));

    // Switched on a script, with input all the while: 4 s typing, 3 s
    // typing, 2 s moving the mouse.
    ASSERT_TRUE(focus_title(first));
    type_for(4);
    ASSERT_TRUE(focus_title(second));
    type_for(3);
    ASSERT_TRUE(focus_title(first));
    ASSERT_EQ(run(move_pointer(8, 250)), 0);
    // No input for the pause and 5 s more: the first window gets the time up
    // to the pause.
    std::this_thread::sleep_for(k_pauses_after + 5s);
    // A key pressed and held for the pause and 9 s more: the press wakes the
    // count, the held key is no input, so it pauses again as late; the
    // release wakes it.
    ASSERT_TRUE(focus_title(second));
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(k_pauses_after + 9s);
    ASSERT_EQ(run({"wtype", "-P", "Shift_L", "-s", std::to_string(held.count()), "-p", "Shift_L"}), 0);
    type_for(2);

    ASSERT_EQ(run({"swaymsg", "-q", "[title=\"^Fokulator$\"] kill"}), 0);
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not exit";
    exited_ = true;
    EXPECT_EQ(*status, 0) << program_->stderr_text();

    const fs::path report = report_path();
    ASSERT_TRUE(fs::exists(report)) << "no exit report " << report << "; stderr: " << program_->stderr_text();
    const std::string text = e2e::read_file(report);
    ASSERT_TRUE(e2e::is_complete_report(text));
    const auto lines = e2e::report_lines(text);
    ASSERT_TRUE(lines.count(first)) << text;
    ASSERT_TRUE(lines.count(second)) << text;
    // Expected: the first window 4 + 2 + the pause's time, the second 3 +
    // the pause's time + 2. Each switch and each wake is seen at the next
    // frame, and frames are up to a second apart; a title that changed
    // during a pause is taken at the first poll after the wake. Without the
    // pause the first window would have 5 s more; counting the held key as
    // input would give the second 9 s more.
    const auto pause_s = static_cast<int>(k_pauses_after.count());
    EXPECT_GE(lines.at(first), 6 + pause_s - 3) << text;
    EXPECT_LE(lines.at(first), 6 + pause_s + 3) << text;
    EXPECT_GE(lines.at(second), 5 + pause_s - 5) << text;
    EXPECT_LE(lines.at(second), 5 + pause_s + 3) << text;
}

}  // namespace
}  // namespace fok::test
