// The real program on a real X desktop (scripts/with-xvfb) while nobody sees
// its window: two instances live through the same stretch side by side, one
// in sight, one covered by the titled window in front of both, through a
// pause at the idle limit and the input that ends it. The covered one runs
// no frame while covered, yet keeps taking titles and counting, and its
// report is the visible one's.
#include "app/frame.h"
#include "app/report_file.h"
#include "app/tracking.h"
#include "e2e/desktop.h"
#include "e2e/program_day.h"
#include "ui/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;

const std::string k_save_on_exit = "Aktivität beim Schließen speichern";

// How many lines of the program's trace, from byte `from` on (up to byte
// `to`), are exactly `line`.
int count_lines(const std::string& text, std::size_t from, std::size_t to, const std::string& line) {
    std::istringstream in(text.substr(from, to - from));
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
}

std::chrono::milliseconds as_millis(Duration d) {
    return std::chrono::milliseconds(d.secs * 1000 + d.nanos / 1'000'000);
}

struct Instance {
    TempDir dir;
    std::unique_ptr<ProgramProcess> process;
    std::string window;
};

void start(Instance& instance, const fs::path& program) {
    instance.process = std::make_unique<ProgramProcess>(
        program, instance.dir.path(), std::vector<std::string>{"FOK_TRACE_WAKES=1", "FOK_TRACE_TITLES=1"});
    instance.window = wait_for_window_of(instance.process->pid(), "^Fokulator$", 30);
}

TEST(UnseenProgram, CoveredItCountsAsInSightWithoutFramesAndPausesAtTheLimit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
    ASSERT_TRUE(fs::exists(program_path())) << program_path();
    // The limit the program starts with, and a covered stretch past it by
    // twenty polls: the pause must come at the limit, not at the end.
    const Duration limit = test::UiHarness().app->inactivity_limit;
    const auto poll = as_millis(k_poll_interval);
    const auto covered_for = as_millis(limit) + 20 * poll;
    // Each program runs a wake at least this often, seen or not.
    const auto frame_gap = as_millis(k_longest_frame_gap);

    // Side by side, small enough that one window can cover the one at the
    // right and leave the one at the left in sight.
    Instance seen;
    Instance covered;
    const auto seen_started = SteadyClock::now();
    start(seen, program_path());
    ASSERT_FALSE(seen.window.empty()) << "no window; stderr: " << seen.process->stderr_text();
    const auto covered_started = SteadyClock::now();
    start(covered, program_path());
    ASSERT_FALSE(covered.window.empty()) << "no window; stderr: " << covered.process->stderr_text();
    run_tool({"xdotool", "windowsize", seen.window, "600", "400"});
    run_tool({"xdotool", "windowmove", seen.window, "0", "0"});
    run_tool({"xdotool", "windowsize", covered.window, "600", "400"});
    run_tool({"xdotool", "windowmove", covered.window, "660", "0"});
    std::this_thread::sleep_for(frame_gap);  // the new sizes are laid out and drawn
    for (Instance* instance : {&seen, &covered}) {
        const auto box = widget_in(instance->window, k_save_on_exit);
        ASSERT_TRUE(box) << "the layout has no check box " << k_save_on_exit;
        ASSERT_TRUE(tick_check_box(instance->window, *box));
    }
    const auto last_input = SteadyClock::now();

    // The titled window takes the front over the right one, all of it.
    const std::string title = "Vorn im Test – verdeckt ✓";
    TestWindow front(title);
    run_tool({"xdotool", "windowsize", front.id(), "640", "800"});
    run_tool({"xdotool", "windowmove", front.id(), "640", "0"});
    activate(front.id());
    const auto in_front_since = SteadyClock::now();
    // Losing the focus is input for the window: frames may settle it.
    std::this_thread::sleep_for(2 * frame_gap);
    const std::size_t cover_mark = covered.process->stderr_text().size();
    const std::size_t seen_mark = seen.process->stderr_text().size();

    std::this_thread::sleep_until(in_front_since + covered_for);
    const std::string covered_trace = covered.process->stderr_text();
    const std::size_t show_mark = covered_trace.size();
    const std::string seen_trace = seen.process->stderr_text();
    // Moved down out of the way: the right one shows again, the titled one
    // stays in front.
    run_tool({"xdotool", "windowmove", front.id(), "640", "450"});
    std::this_thread::sleep_for(frame_gap);
    ASSERT_EQ(run_tool({"xdotool", "mousemove_relative", "--", "5", "5"}).status, 0);
    const auto woken = SteadyClock::now();
    std::this_thread::sleep_until(woken + 5 * frame_gap);

    ASSERT_EQ(::kill(seen.process->pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(covered.process->pid(), SIGTERM), 0);
    const auto ended = SteadyClock::now();
    for (Instance* instance : {&seen, &covered}) {
        const auto status = instance->process->wait_exit(20s);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_EQ(*status, 0) << instance->process->stderr_text();
    }

    // While covered: only steps, one a second at least, and no frame; in
    // sight, the other ran frames all along.
    const int steps = count_lines(covered_trace, cover_mark, show_mark, "wake step");
    const int frames = count_lines(covered_trace, cover_mark, show_mark, "wake frame");
    const auto covered_secs = std::chrono::duration_cast<std::chrono::seconds>(covered_for - 2 * frame_gap).count();
    std::printf("covered for %lld s: %d steps, %d frames; in sight: %d frames\n", static_cast<long long>(covered_secs),
                steps, frames, count_lines(seen_trace, seen_mark, seen_trace.size(), "wake frame"));
    EXPECT_EQ(frames, 0) << "frames ran for a window nobody saw";
    EXPECT_GE(steps, covered_secs - 1) << "the logic did not run each second";
    EXPECT_GE(count_lines(seen_trace, seen_mark, seen_trace.size(), "wake frame"), covered_secs - 1);
    const std::string after = covered.process->stderr_text().substr(show_mark);
    EXPECT_GT(count_lines(after, 0, after.size(), "wake frame"), 0) << "no frame once it showed again";
    EXPECT_NE(covered_trace.find(" " + title + "\n"), std::string::npos) << "the title in front was not taken";

    // The same report within a second, but for what each saw before the
    // test's window came: the first started a few seconds sooner, with
    // nothing or the other's window in front.
    const std::string seen_text = read_file(seen.dir.path() / report_file_name());
    const std::string covered_text = read_file(covered.dir.path() / report_file_name());
    ASSERT_TRUE(is_complete_report(seen_text)) << seen.process->stderr_text();
    ASSERT_TRUE(is_complete_report(covered_text)) << covered.process->stderr_text();
    const auto seen_lines = report_lines(seen_text);
    const auto covered_lines = report_lines(covered_text);
    std::printf("in sight:\n%scovered:\n%s", seen_text.c_str(), covered_text.c_str());
    ASSERT_TRUE(seen_lines.count(title)) << seen_text;
    ASSERT_TRUE(covered_lines.count(title)) << covered_text;
    EXPECT_NEAR(covered_lines.at(title), seen_lines.at(title), 1);
    const double start_gap = seconds_between(seen_started, covered_started);
    // A second, and one more: each start is measured from before its
    // process began, and each total rounds down.
    EXPECT_NEAR(covered_lines.at("Gesamtzeit"), seen_lines.at("Gesamtzeit") - start_gap, 2);

    // The pause came at the limit and the input ended it: the window in
    // front has the limit's share of the covered stretch and the seconds
    // after the input, not the whole stretch.
    const double before_pause = seconds_between(in_front_since, last_input + as_millis(limit));
    const double after_input = seconds_between(woken, ended);
    EXPECT_GE(covered_lines.at(title), before_pause + after_input - 3) << covered_text;
    EXPECT_LE(covered_lines.at(title), before_pause + after_input + 2) << covered_text;
    EXPECT_LT(covered_lines.at(title), seconds_between(in_front_since, woken) - 5)
        << "the stretch past the limit was counted:\n"
        << covered_text;
}

}  // namespace
}  // namespace fok::e2e
