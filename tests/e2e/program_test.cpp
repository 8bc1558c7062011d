// The real program on a real X desktop (scripts/with-xvfb): it tracks windows
// brought to the front by the window manager, writes the exit report when the
// check box is ticked, saves through the real zenity dialog, and fails loudly
// without a display.
#include "e2e/desktop.h"
#include "ui/harness.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;

// "title: HH:MM:SS" lines of a report, by title, in seconds.
std::map<std::string, int> report_lines(const std::string& text) {
    std::map<std::string, int> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto sep = line.rfind(": ");
        if (sep == std::string::npos) continue;
        int h = 0;
        int m = 0;
        int s = 0;
        if (std::sscanf(line.c_str() + sep + 2, "%d:%d:%d", &h, &m, &s) != 3) continue;
        out[line.substr(0, sep)] = h * 3600 + m * 60 + s;
    }
    return out;
}

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
        ASSERT_TRUE(fs::exists(program_path())) << program_path();
    }

    // Starts the program and waits for its window.
    void start() {
        program_ = std::make_unique<ProgramProcess>(program_path(), dir_.path());
        window_ = wait_for_window("^Fokulator$");
        ASSERT_FALSE(window_.empty()) << "no window titled Fokulator; stderr: " << program_->stderr_text();
        // The shell needs a moment for its first frames.
        std::this_thread::sleep_for(500ms);
    }

    // Clicks a widget of the program by its label, at the place the same
    // layout puts it in a GPU-less run of the GUI at the window's size.
    void click(const std::string& label) {
        const auto geometry = window_geometry(window_);
        ASSERT_TRUE(geometry);
        test::UiHarness layout(ImVec2(static_cast<float>(geometry->width), static_cast<float>(geometry->height)));
        layout.frame();
        layout.frame();
        const TraceItem* item = layout.find(label);
        ASSERT_NE(item, nullptr) << label;
        const int x = static_cast<int>((item->min.x + item->max.x) / 2);
        const int y = static_cast<int>((item->min.y + item->max.y) / 2);
        activate(window_);
        run_tool({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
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
