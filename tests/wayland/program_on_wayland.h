// The real program in a Wayland session (headless sway from scripts/with-sway):
// it runs as an XWayland client, as it does on every Linux desktop.
//
// XWayland admits only the account sway runs as, so when the test runs as
// root the program and the X tools that click it run as that account; the
// compositor-side tools (swaymsg, wtype, foot) reach the Wayland socket as
// root, as in the other Wayland tests.
#pragma once

#include "app/report/report_file.h"
#include "e2e/desktop.h"
#include "ui/harness.h"
#include "wayland_test_support.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fok::test {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The account that owns the session's runtime folder, when the test runs as
// root and that is someone else; empty otherwise.
inline std::string session_user() {
    if (::geteuid() != 0) return {};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime == nullptr || ::stat(runtime, &st) != 0 || st.st_uid == 0) return {};
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw != nullptr ? pw->pw_name : std::string();
}

inline std::vector<std::string> as_session_user(std::vector<std::string> args) {
    const std::string user = session_user();
    if (user.empty()) return args;
    std::vector<std::string> full{"runuser", "-u", user, "--"};
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

// Keeps the user active for about `seconds`: a Shift tap through the
// compositor's virtual keyboard every quarter second, to the window in front.
inline void type_for(double seconds) {
    std::vector<std::string> args{"wtype"};
    for (double t = 0; t < seconds; t += 0.25) {
        args.insert(args.end(), {"-k", "Shift_L", "-s", "250"});
    }
    ASSERT_EQ(run(args), 0);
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
                const auto found = e2e::run_tool(as_session_user({"xdotool", "search", "--name", "^Fokulator$"}));
                id = found.out.substr(0, found.out.find('\n'));
                return !id.empty();
            },
            20000ms);
        return id;
    }

    ImVec2 window_size(const std::string& id) {
        const auto geometry = e2e::run_tool(as_session_user({"xdotool", "getwindowgeometry", "--shell", id}));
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

    // Starts the program as the session's account; its X window id.
    // The build folder may be one that account cannot enter (a checkout in
    // root's home), so it runs a copy from the test's own folder; the
    // program is one self-contained file.
    std::string start_program() {
        const std::string user = session_user();
        std::vector<std::string> launcher;
        fs::path program = e2e::program_path();
        if (!user.empty()) {
            launcher = {"runuser", "-u", user, "--"};
            const fs::path copy = dir_.path() / ".program" / "fokulator";
            fs::create_directories(copy.parent_path());
            fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
            program = copy;
        }
        program_ =
            std::make_unique<e2e::ProgramProcess>(program, dir_.path(), std::vector<std::string>{}, true, launcher);
        const std::string window = wait_for_program_window();
        // The shell needs a moment for its first frames.
        std::this_thread::sleep_for(1s);
        return window;
    }

    // Clicks through XTEST on the program's own X display. None of it
    // reaches the compositor, so it is no input for the idle clock.
    void xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(e2e::run_tool(as_session_user(std::move(args))).status, 0);
        std::this_thread::sleep_for(400ms);
    }

    void click_at(const std::string& window, ImVec2 at) {
        xdotool({"mousemove", "--window", window, coordinate(at.x), coordinate(at.y), "click", "1"});
    }

    // Where the exit-report box is at this window's size, from a GPU-less
    // run of the same layout.
    ImVec2 save_on_exit_box(const std::string& window) {
        test::UiHarness layout(window_size(window));
        layout.frame();
        layout.frame();
        const TraceItem* box = layout.find("Aktivität beim Schließen speichern");
        EXPECT_NE(box, nullptr);
        return box != nullptr ? test::centre(*box) : ImVec2(0, 0);
    }

    fs::path report_path() const { return dir_.path() / report_file_name(); }

    e2e::TempDir dir_;
    std::unique_ptr<e2e::ProgramProcess> program_;
    bool exited_ = false;
};

}  // namespace fok::test
