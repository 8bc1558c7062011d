// The real program on a real X desktop (scripts/with-xvfb): it tracks windows
// brought to the front by the window manager, writes the exit report when the
// check box is ticked — also when a signal or the end of the X server ends
// the run, and without replacing an earlier report of the day — saves through
// the real zenity dialog, and fails loudly without a display.
#include "e2e/desktop.h"
#include "ui/harness.h"
#include "app/report_file.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;

const std::string k_save_on_exit = "Aktivität beim Schließen speichern";

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
        ASSERT_TRUE(fs::exists(program_path())) << program_path();
    }

    // Starts the program and waits for its window.
    void start() { launch(program_, window_); }

    // Starts one more instance in the test's folder; `window` becomes the
    // Fokulator window that was not there before.
    void launch(std::unique_ptr<ProgramProcess>& program, std::string& window) {
        const std::vector<std::string> before = visible_windows("^Fokulator$");
        program = std::make_unique<ProgramProcess>(program_path(), dir_.path());
        for (int i = 0; i < 200 && window.empty(); ++i) {
            for (const std::string& w : visible_windows("^Fokulator$")) {
                if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
            }
            if (window.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(window.empty()) << "no window titled Fokulator; stderr: " << program->stderr_text();
        // The shell needs a moment for its first frames.
        std::this_thread::sleep_for(500ms);
    }

    void click(const std::string& label) { click(window_, label); }

    // Clicks a widget of the program by its label, at the place the same
    // layout puts it in a GPU-less run of the GUI at the window's size.
    void click(const std::string& window, const std::string& label) {
        const auto geometry = window_geometry(window);
        ASSERT_TRUE(geometry);
        test::UiHarness layout(ImVec2(static_cast<float>(geometry->width), static_cast<float>(geometry->height)));
        layout.frame();
        layout.frame();
        const TraceItem* item = layout.find(label);
        ASSERT_NE(item, nullptr) << label;
        const int x = static_cast<int>((item->min.x + item->max.x) / 2);
        const int y = static_cast<int>((item->min.y + item->max.y) / 2);
        activate(window);
        run_tool({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(200ms);
        run_tool({"xdotool", "click", "1"});
        std::this_thread::sleep_for(300ms);
    }

    void close_through_window_manager() {
        activate(window_);
        run_tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    }

    void screenshot(const std::string& name) {
        const char* bin = std::getenv("FOK_BINARY_DIR");
        run_tool({"import", "-window", "root", (fs::path(bin ? bin : ".") / name).string()});
    }

    TempDir dir_;
    std::unique_ptr<ProgramProcess> program_;
    std::string window_;
};

TEST_F(RealProgram, TracksWindowsInFrontAndWritesExitReport) {
    start();
    click("Aktivität beim Schließen speichern");

    TestWindow first("Erster Test – Fenster ä");
    TestWindow second("Zweiter Test 😀");
    activate(first.id());
    std::this_thread::sleep_for(3s);
    activate(second.id());
    std::this_thread::sleep_for(2s);
    activate(first.id());
    std::this_thread::sleep_for(2s);
    screenshot("e2e-program-tracking.png");

    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not exit";
    EXPECT_EQ(*status, 0) << program_->stderr_text();

    const fs::path report = dir_.path() / report_file_name();
    ASSERT_TRUE(fs::exists(report)) << "no exit report " << report;
    const std::string text = read_file(report);
    ASSERT_EQ(text.rfind("Gesamtzeit: ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    const auto lines = report_lines(text);
    ASSERT_TRUE(lines.count("Erster Test – Fenster ä")) << text;
    ASSERT_TRUE(lines.count("Zweiter Test 😀")) << text;
    ASSERT_TRUE(lines.count("Fokulator")) << text;
    // Polls every 500 ms in frames at least a second apart: each switch is
    // seen within about 1.5 s.
    EXPECT_GE(lines.at("Erster Test – Fenster ä"), 3) << text;
    EXPECT_LE(lines.at("Erster Test – Fenster ä"), 7) << text;
    EXPECT_GE(lines.at("Zweiter Test 😀"), 1) << text;
    EXPECT_LE(lines.at("Zweiter Test 😀"), 4) << text;
    int sum = 0;
    for (const auto& [title, secs] : lines) {
        if (title != "Gesamtzeit") sum += secs;
    }
    EXPECT_NEAR(sum, lines.at("Gesamtzeit"), static_cast<int>(lines.size())) << text;
}

TEST_F(RealProgram, ClosingWithoutTickWritesNothing) {
    start();
    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / report_file_name()));
}

TEST_F(RealProgram, SavesThroughZenityAndCancelReleasesTheDialog) {
    ASSERT_TRUE(map_german_letters());
    ScopedEnv gsettings("GSETTINGS_BACKEND", "memory");
    ScopedEnv no_at_bridge("NO_AT_BRIDGE", "1");
    start();

    click("Speichern");
    std::string dialog = wait_for_window("^zenity$");
    ASSERT_FALSE(dialog.empty()) << "no save dialog appeared";
    const fs::path target = dir_.path() / "Übersicht Bericht.txt";
    activate(dialog);
    run_tool({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    run_tool({"xdotool", "type", "--clearmodifiers", "--delay", "15", target.string()});
    run_tool({"xdotool", "key", "--clearmodifiers", "Return"});
    for (int i = 0; i < 100 && !fs::exists(target); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(target)) << "the report was not written";
    const std::string text = read_file(target);
    EXPECT_EQ(text.rfind("Gesamtzeit: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nFokulator: "), std::string::npos) << text;
    std::this_thread::sleep_for(500ms);
    screenshot("e2e-program-saved.png");

    // Escape cancels; a later click opens a new dialog, so the program has let
    // go of the cancelled one.
    click("Speichern");
    dialog = wait_for_window("^zenity$");
    ASSERT_FALSE(dialog.empty());
    activate(dialog);
    run_tool({"xdotool", "key", "--clearmodifiers", "Escape"});
    std::this_thread::sleep_for(1s);
    screenshot("e2e-program-cancelled.png");
    EXPECT_TRUE(wait_for_window("^zenity$", 1).empty()) << "the dialog is still open";
    click("Speichern");
    dialog = wait_for_window("^zenity$");
    EXPECT_FALSE(dialog.empty()) << "no new dialog after a cancel";

    // Closing the program while the dialog is open takes the dialog down too.
    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    for (int i = 0; i < 50 && !wait_for_window("^zenity$", 1).empty(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(wait_for_window("^zenity$", 1).empty()) << "the dialog outlived the program";
}

// Ends of a run that do not come through the window: the same exit path.
class EndedBySignal : public RealProgram, public ::testing::WithParamInterface<int> {};

TEST_P(EndedBySignal, WritesTheExitReportAndEndsNormally) {
    start();
    click(k_save_on_exit);
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(::kill(program_->pid(), GetParam()), 0);
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 0) << program_->stderr_text();
    const std::string text = read_file(dir_.path() / report_file_name());
    ASSERT_TRUE(is_complete_report(text));
    EXPECT_GE(report_lines(text).at("Gesamtzeit"), 2) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::Values(SIGHUP, SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// Logout: the X server goes away under the program. The report is written
// before the process ends, with a line on standard error.
TEST_F(RealProgram, LostXServerStillWritesTheExitReport) {
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << "no private X server";
    start();
    click(k_save_on_exit);
    {
        TestWindow work("Arbeit vor dem Abmelden");
        activate(work.id());
        std::this_thread::sleep_for(3s);
    }  // the test's own connection closes before the server ends
    desktop.end_server();

    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program outlived its X server";
    EXPECT_EQ(*status, 1);
    const std::string err = program_->stderr_text();
    EXPECT_NE(err.find("Error: Verbindung zum X-Server "), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    const std::string text = read_file(dir_.path() / report_file_name());
    ASSERT_TRUE(is_complete_report(text));
    const auto lines = report_lines(text);
    ASSERT_TRUE(lines.count("Arbeit vor dem Abmelden")) << text;
    EXPECT_GE(lines.at("Arbeit vor dem Abmelden"), 2) << text;
}

TEST_F(RealProgram, TwoRunsOfOneDayKeepBothReports) {
    for (int run = 0; run < 2; ++run) {
        window_.clear();
        start();
        click(k_save_on_exit);
        std::this_thread::sleep_for(1s);
        close_through_window_manager();
        const auto status = program_->wait_exit(20s);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 0);
    }
    EXPECT_TRUE(is_complete_report(read_file(dir_.path() / report_file_name())));
    EXPECT_TRUE(is_complete_report(read_file(dir_.path() / numbered_file_name(report_file_name(), 2))));
}

TEST_F(RealProgram, TwoInstancesEndedTogetherKeepOneReportEach) {
    std::unique_ptr<ProgramProcess> other;
    std::string other_window;
    start();
    launch(other, other_window);
    click(window_, k_save_on_exit);
    click(other_window, k_save_on_exit);
    std::this_thread::sleep_for(1s);
    ::kill(program_->pid(), SIGTERM);
    ::kill(other->pid(), SIGTERM);
    EXPECT_EQ(program_->wait_exit(20s), std::optional<int>(0));
    EXPECT_EQ(other->wait_exit(20s), std::optional<int>(0));
    EXPECT_TRUE(is_complete_report(read_file(dir_.path() / report_file_name())));
    EXPECT_TRUE(is_complete_report(read_file(dir_.path() / numbered_file_name(report_file_name(), 2))));
}

TEST(ProgramStart, FailsLoudlyWithoutDisplay) {
    TempDir dir;
    ProgramProcess program(program_path(), dir.path(), {}, /*keep_display=*/false);
    const auto status = program.wait_exit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    const std::string err = program.stderr_text();
    EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_FALSE(fs::exists(dir.path() / "panic_log.txt"));
}

}  // namespace
}  // namespace fok::e2e
