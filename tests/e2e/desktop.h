// Helpers for tests on a real X desktop (run under scripts/with-xvfb): helper
// programs with an argument vector, temporary folders, environment, windows of
// our own with a given title, keys for umlauts, and the real program as a
// child process.
#pragma once

#include "support/scoped_env.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fok::e2e {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;  // exit code, -1 when it did not exit normally
    std::string out;
};

// Runs a program with an argument vector (no shell) and collects its stdout.
ToolRun run_tool(std::vector<std::string> args);

std::string read_file(const fs::path& p);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

using test::ScopedEnv;

// Gives ä, ö, ü and ß keys of their own on spare key codes, as a German
// keyboard has them. Without this, xdotool maps each such character onto a
// scratch key just for the moment of typing; GTK then sometimes reads the
// mapping after it was undone and drops the character.
bool map_german_letters();

// A plain top-level window with a UTF-8 title, mapped at construction.
class TestWindow {
public:
    explicit TestWindow(const std::string& title);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    std::string id() const;  // decimal, as xdotool takes it

private:
    struct Impl;
    Impl* impl_;
};

// The first visible window whose title matches the regular expression,
// waiting up to `seconds`; empty when none appeared.
std::string wait_for_window(const std::string& title_regex, int seconds = 20);
// The same for a window of the process `pid` (by _NET_WM_PID): on GNOME 44
// and later the frame of an X window is a window of another client that
// bears the same title.
std::string wait_for_window_of(pid_t pid, const std::string& title_regex, int seconds = 20);
// Every visible window whose title matches, at this moment.
std::vector<std::string> visible_windows(const std::string& title_regex);
// Activates through the window manager and waits until it is active.
void activate(const std::string& window);

// An X server of a test's own (Xvfb with openbox), for tests that end it.
// DISPLAY points at it while the object lives.
class PrivateDesktop {
public:
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;
    bool ready() const { return ready_; }
    // Ends the X server as a logout does (SIGTERM) and waits until it is gone.
    void end_server();

private:
    pid_t xvfb_ = -1;
    pid_t openbox_ = -1;
    bool ready_ = false;
    std::optional<ScopedEnv> display_;
};

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::optional<Geometry> window_geometry(const std::string& window);

// The program, started from the build folder in a working directory;
// through `launcher` (a program and its arguments, found on PATH) when that
// is not empty, as in {"runuser", "-u", "someone", "--"}.
class ProgramProcess {
public:
    ProgramProcess(const fs::path& program, const fs::path& working_dir, std::vector<std::string> extra_env = {},
                   bool keep_display = true, std::vector<std::string> launcher = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
    // The exit code once it has ended, or none after the timeout.
    std::optional<int> wait_exit(std::chrono::seconds timeout);
    std::string stderr_text() const;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    fs::path stderr_path_;
    bool reaped_ = false;
};

// The built program (FOK_BINARY_DIR/fokulator).
fs::path program_path();

// The program as `cmake --install` put it under the prefix the test names
// in FOK_INSTALL_PREFIX (<prefix>/bin/fokulator); empty without one.
fs::path installed_program_path();

// Clicks the left button at (x, y) inside the window through XTest, after
// bringing it to the front through the window manager.
void click_in_window(const std::string& window, int x, int y);

// The window's pixels in an area of it (window coordinates), as 0xRRGGBB row
// by row, the area cut to the window; empty when the X server gave none.
std::vector<std::uint32_t> window_pixels(const std::string& window, const Geometry& area);

// Ticks a check box of the program's window whose widget (box and label)
// covers `widget` in window coordinates: clicks it through XTest and waits
// for the tick mark in the box. Fails when the box showed a tick before the
// click or none within 5 s after it.
::testing::AssertionResult tick_check_box(const std::string& window, const Geometry& widget);

// "title: HH:MM:SS" lines of a report, by title, in seconds.
std::map<std::string, int> report_lines(const std::string& text);

// A report as the program writes it: the total first, every line
// "title: HH:MM:SS", a line feed at the end, and the lines adding up to the
// total (each line may lose under a second to rounding down).
::testing::AssertionResult is_complete_report(const std::string& text);

}  // namespace fok::e2e
