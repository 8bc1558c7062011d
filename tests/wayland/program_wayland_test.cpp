// The real program in a Wayland session (headless sway from scripts/with-sway):
// it runs as an XWayland client, as it does on every Linux desktop, and
// follows native Wayland windows switched by the compositor, with real input
// from a virtual keyboard. The exit report holds what a user did: the time of
// each window in front, the idle stretches cut at the inactivity limit, and a
// key held down with nothing else counted as idle.
//
// XWayland admits only the account sway runs as, so when the test runs as
// root the program and the X tools that click it run as that account; the
// compositor-side tools (swaymsg, wtype, foot) reach the Wayland socket as
// root, as in the other Wayland tests.
#include "e2e/desktop.h"
#include "ui/harness.h"
#include "app/report_file.h"
#include "wayland_test_support.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fok {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using e2e::run_tool;

// The account that owns the session's runtime folder, when the test runs as
// root and that is someone else; empty otherwise.
std::string session_user() {
    if (::geteuid() != 0) return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    if (runtime == nullptr || ::stat(runtime, &st) != 0 || st.st_uid == 0) return {};
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw != nullptr ? pw->pw_name : std::string();
}

std::vector<std::string> as_session_user(std::vector<std::string> args) {
    const std::string user = session_user();
    if (user.empty()) return args;
    std::vector<std::string> full{"runuser", "-u", user, "--"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

// Keeps the user active for about `seconds`: a Shift tap through the
// compositor's virtual keyboard every quarter second, to the window in front.
void type_for(double seconds) {
    std::vector<std::string> args{"wtype"};
    for (double t = 0; t < seconds; t += 0.25) {
        args.insert(args.end(), {"-k", "Shift_L", "-s", "250"});
    }
    ASSERT_EQ(test::run(args), 0);
}

class ProgramOnWayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "sway named no XWayland display";
        ASSERT_TRUE(fs::exists(e2e::program_path())) << e2e::program_path();
        const std::string user = session_user();
        if (!user.empty()) {
            const passwd* pw = ::getpwnam(user.c_str());
            ASSERT_NE(pw, nullptr);
            ASSERT_EQ(::chown(dir_.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
        }
    }

    void TearDown() override {
        // Through the compositor, so that the program ends even when it runs
        // under runuser, which a kill of our child would not reach.
        if (program_ && !exited_) test::run({"swaymsg", "-q", "[title=\"^Fokulator$\"] kill"});
    }

    // The X window of the program, as its own X client sees it.
    std::string wait_for_program_window() {
        std::string id;
        test::wait_until(
            [&] {
                const auto found = run_tool(as_session_user({"xdotool", "search", "--name", "^Fokulator$"}));
                id = found.out.substr(0, found.out.find('\n'));
                return !id.empty();
            },
            20000ms);
        return id;
    }

    ImVec2 window_size(const std::string& id) {
        const auto geometry = run_tool(as_session_user({"xdotool", "getwindowgeometry", "--shell", id}));
        int width = 0;
        int height = 0;
        std::istringstream lines(geometry.out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) height = std::stoi(line.substr(7));
        }
        return ImVec2(static_cast<float>(width), static_cast<float>(height));
    }

    static std::string coordinate(float v) { return std::to_string(static_cast<int>(v)); }

    e2e::TempDir dir_;
    std::unique_ptr<e2e::ProgramProcess> program_;
    bool exited_ = false;
};

TEST_F(ProgramOnWayland, TracksNativeWindowsAndPausesWhenIdleOrOnlyAKeyIsHeld) {
    const std::string user = session_user();
    std::vector<std::string> launcher;
    if (!user.empty()) launcher = {"runuser", "-u", user, "--"};
    program_ = std::make_unique<e2e::ProgramProcess>(e2e::program_path(), dir_.path(),
                                                     std::vector<std::string>{}, true, launcher);
    const std::string window = wait_for_program_window();
    ASSERT_FALSE(window.empty()) << "no window titled Fokulator; stderr: " << program_->stderr_text();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(test::focus_title("Fokulator"));

    // Where the widgets are at this window size, from a GPU-less run of the
    // same layout: the exit-report box, then the settings window's limit.
    const ImVec2 size = window_size(window);
    ASSERT_GT(size.x, 0) << "no geometry for window " << window;
    test::UiHarness layout(size);
    layout.frame();
    layout.frame();
    const TraceItem* save_box = layout.find("Aktivität beim Schließen speichern");
    ASSERT_NE(save_box, nullptr);
    const ImVec2 save_at = test::centre(*save_box);
    const TraceItem* settings_button = layout.find("Einstellungen");
    ASSERT_NE(settings_button, nullptr);
    const ImVec2 settings_at = test::centre(*settings_button);
    layout.click("Einstellungen");
    layout.frame();
    const TraceItem* limit = test::find_in(layout, "Einstellungen", "Inaktivitätsgrenze");
    ASSERT_NE(limit, nullptr) << "no limit slider in the settings window";
    const ImVec2 limit_at = test::centre(*limit);

    // Clicks through XTEST on the program's own X display; a ctrl+click
    // turns the slider into a text field. None of it reaches the compositor,
    // so it is no input for the idle clock.
    const auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(run_tool(as_session_user(std::move(args))).status, 0);
        std::this_thread::sleep_for(400ms);
    };
    xdotool({"mousemove", "--window", window, coordinate(save_at.x), coordinate(save_at.y), "click", "1"});
    xdotool({"mousemove", "--window", window, coordinate(settings_at.x), coordinate(settings_at.y), "click", "1"});
    xdotool({"mousemove", "--window", window, coordinate(limit_at.x), coordinate(limit_at.y), "keydown", "ctrl",
             "click", "1", "keyup", "ctrl"});
    xdotool({"key", "ctrl+a", "type", "10"});
    xdotool({"key", "Return"});

    const std::string first = "Erstes Wayland-Fenster ä";
    const std::string second = "Zweites 😀 Fenster";
    test::Child first_window(test::foot(first));
    test::Child second_window(test::foot(second));
    ASSERT_TRUE(test::wait_until([&] { return test::has_window(first) && test::has_window(second); }, 20000ms));

    // Switched on a script, typing all the while: 4 s, 3 s, 2 s.
    ASSERT_TRUE(test::focus_title(first));
    type_for(4);
    ASSERT_TRUE(test::focus_title(second));
    type_for(3);
    ASSERT_TRUE(test::focus_title(first));
    type_for(2);
    // No input for 16 s: paused about 11 s in (the compositor's 1 s, then
    // the 10 s limit), so the first window gets 11 of those 16 s.
    std::this_thread::sleep_for(16s);
    // A key pressed and held for 20 s: the press wakes the count, the held key
    // is no input, so it pauses again 11 s later; the release wakes it.
    ASSERT_TRUE(test::focus_title(second));
    ASSERT_EQ(test::run({"wtype", "-P", "Shift_L", "-s", "20000", "-p", "Shift_L"}), 0);
    type_for(2);

    ASSERT_EQ(test::run({"swaymsg", "-q", "[title=\"^Fokulator$\"] kill"}), 0);
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not exit";
    exited_ = true;
    EXPECT_EQ(*status, 0) << program_->stderr_text();

    const fs::path report = dir_.path() / report_file_name();
    ASSERT_TRUE(fs::exists(report)) << "no exit report " << report << "; stderr: " << program_->stderr_text();
    const std::string text = e2e::read_file(report);
    ASSERT_TRUE(e2e::is_complete_report(text));
    const auto lines = e2e::report_lines(text);
    ASSERT_TRUE(lines.count(first)) << text;
    ASSERT_TRUE(lines.count(second)) << text;
    // Expected: the first window 4 + 2 + 11 = 17 s, the second 3 + 11 + 2 =
    // 16 s. Each switch and each wake is seen at the next frame, and frames
    // are up to a second apart; a title that changed during a pause is taken
    // at the first poll after the wake. Without the pause the first window
    // would have 22 s; counting the held key as input would give the second
    // 25 s.
    EXPECT_GE(lines.at(first), 14) << text;
    EXPECT_LE(lines.at(first), 20) << text;
    EXPECT_GE(lines.at(second), 11) << text;
    EXPECT_LE(lines.at(second), 19) << text;
}

}  // namespace
}  // namespace fok
