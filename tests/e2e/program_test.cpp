// The real program on a real X desktop (scripts/with-xvfb): it tracks windows
// brought to the front by the window manager, writes the exit report when the
// check box is ticked — also when a signal or the end of the X server ends
// the run, and without replacing an earlier report of the day — keeps that
// report on disk while the box is ticked (so a kill or a crash leaves it, and
// a pause leaves the disk alone), saves through the real zenity dialog, and
// fails loudly without a display.
#include "app/report/kept_report.h"
#include "app/report/report_file.h"
#include "app/widgets/top_bar.h"
#include "e2e/desktop.h"
#include "e2e/program_day.h"
#include "support/font_config.h"
#include "support/wait.h"
#include "ui/harness.h"
#include "utils/image.h"
#include "utils/report.h"
#include "utils/utf.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

const std::string k_save_on_exit = "Aktivität beim Schließen speichern";

// The constants the stretches below follow, in the test's clock.
std::chrono::milliseconds as_millis(Duration d) {
    return std::chrono::milliseconds(d.secs * 1000 + d.nanos / 1'000'000);
}
const std::chrono::milliseconds k_period = as_millis(KeptReport::k_rewrite_every);
// The inactivity limit a run starts with.
std::chrono::milliseconds default_idle_limit() {
    return as_millis(test::UiHarness().app->inactivity_limit);
}

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
        ASSERT_TRUE(fs::exists(program_path())) << program_path();
    }

    // Starts the program and waits for its window.
    void start() { launch(program_, window_); }

    // Starts one more instance in the test's folder (or in `folder`);
    // `window` becomes the Fokulator window that was not there before.
    void launch(std::unique_ptr<ProgramProcess>& program, std::string& window) { launch(program, window, dir_.path()); }
    void launch(std::unique_ptr<ProgramProcess>& program, std::string& window, const fs::path& folder) {
        const std::vector<std::string> before = visible_windows("^Fokulator$");
        program = std::make_unique<ProgramProcess>(program_path(), folder);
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
        const auto widget = widget_in(window, label);
        ASSERT_TRUE(widget) << label;
        click_in_window(window, widget->x + widget->width / 2, widget->y + widget->height / 2);
    }

    void close_through_window_manager() {
        activate(window_);
        run_tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    }

    void screenshot(const std::string& name) {
        const char* bin = std::getenv("FOK_BINARY_DIR");
        run_tool({"import", "-window", "root", (fs::path(bin ? bin : ".") / name).string()});
    }

    struct Shot {
        RgbaImage picture;
        Geometry geometry;
    };
    // Runs one more instance, lets `meanwhile` act on its window, then takes
    // a screenshot of that window (kept in the build folder as `shot_name`)
    // and ends the instance. None, with the test failed, when any step failed.
    std::optional<Shot> shoot_run(const std::string& shot_name,
                                  const std::function<void(const std::string&)>& meanwhile) {
        std::unique_ptr<ProgramProcess> program;
        std::string window;
        launch(program, window);
        if (window.empty()) return std::nullopt;
        meanwhile(window);
        const char* bin = std::getenv("FOK_BINARY_DIR");
        const fs::path shot = fs::path(bin ? bin : ".") / shot_name;
        run_tool({"import", "-window", window, shot.string()});
        const auto geometry = window_geometry(window);
        ::kill(program->pid(), SIGTERM);
        program->wait_exit(20s);
        if (!geometry) {
            ADD_FAILURE() << "no geometry for window " << window;
            return std::nullopt;
        }
        const std::string bytes = read_file(shot);
        auto decoded = decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        auto* picture = std::get_if<RgbaImage>(&decoded);
        if (picture == nullptr) {
            ADD_FAILURE() << "no screenshot " << shot;
            return std::nullopt;
        }
        return Shot{std::move(*picture), *geometry};
    }

    // Rows of light pixels inside the heading "Aktive Fenster-Zeiten", found
    // where the GPU-less layout at the same size and scale puts it.
    static int heading_ink(const Shot& shot, float scale = 1.0f) {
        const RgbaImage& picture = shot.picture;
        const Geometry& geometry = shot.geometry;
        test::UiHarness layout(ImVec2(static_cast<float>(geometry.width), static_cast<float>(geometry.height)));
        set_ui_scale(scale);
        layout.frame();
        layout.frame();
        const TraceItem* heading = layout.find("Aktive Fenster-Zeiten");
        set_ui_scale(1.0f);
        if (heading == nullptr) {
            ADD_FAILURE() << "the layout has no heading";
            return 0;
        }
        int rows = 0;
        for (int y = std::max(0, static_cast<int>(heading->min.y));
             y < std::min(picture.height, static_cast<int>(heading->max.y)); ++y) {
            for (int x = std::max(0, static_cast<int>(heading->min.x));
                 x < std::min(picture.width, static_cast<int>(heading->max.x)); ++x) {
                const std::uint8_t* p = &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * 4];
                if (p[0] > 160 && p[1] > 160 && p[2] > 160) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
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

// Nothing is drawn while nobody can see the window; once uncovered or
// restored, it must show its whole table again, not the pixels of what lay
// on top (the X server keeps no copy without a compositor).
TEST_F(RealProgram, DrawsItsWindowAgainWhenUncoveredOrRestored) {
    for (const bool minimise : {false, true}) {
        SCOPED_TRACE(minimise ? "minimised" : "covered");
        const auto shot = shoot_run(minimise ? "e2e-program-restored.png" : "e2e-program-uncovered.png",
                                    [&](const std::string& window) {
                                        if (minimise) {
                                            run_tool({"xdotool", "windowminimize", window});
                                            std::this_thread::sleep_for(2500ms);
                                            activate(window);
                                        } else {
                                            TestWindow cover("Deckel");
                                            run_tool({"xdotool", "windowsize", cover.id(), "1280", "800"});
                                            run_tool({"xdotool", "windowmove", cover.id(), "0", "0"});
                                            activate(cover.id());
                                            std::this_thread::sleep_for(2500ms);
                                        }
                                        // Well before the next once-a-second frame: what shows
                                        // now was drawn because the window showed again.
                                        std::this_thread::sleep_for(250ms);
                                    });
        ASSERT_TRUE(shot);
        EXPECT_GE(heading_ink(*shot), 10) << "no heading where the layout puts it";
        // The cover's colour (0x336699) left behind anywhere in the window.
        int cover_pixels = 0;
        for (std::size_t i = 0; i + 3 < shot->picture.pixels.size(); i += 4) {
            const std::uint8_t* p = &shot->picture.pixels[i];
            if (p[0] == 0x33 && p[1] == 0x66 && p[2] == 0x99) ++cover_pixels;
        }
        EXPECT_EQ(cover_pixels, 0);
    }
}

TEST_F(RealProgram, ClosingWithoutTickWritesNothing) {
    start();
    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(dir_.path() / report_file_name()));
}

// Without a mouse: real key events from the X server, Tab then Space, tick
// the check box, which the exit report shows.
TEST_F(RealProgram, TabAndSpaceTickTheCheckBox) {
    start();
    activate(window_);
    run_tool({"xdotool", "key", "--clearmodifiers", "Tab"});
    std::this_thread::sleep_for(300ms);
    run_tool({"xdotool", "key", "--clearmodifiers", "space"});
    std::this_thread::sleep_for(500ms);
    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not exit";
    EXPECT_EQ(*status, 0) << program_->stderr_text();
    const fs::path report = dir_.path() / report_file_name();
    ASSERT_TRUE(fs::exists(report)) << "the check box was not ticked: no exit report";
    EXPECT_EQ(read_file(report).rfind("Gesamtzeit: ", 0), 0u);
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

// A dialog program that outstays the SIGTERM of the program's end (here one
// that ignores it, in zenity's place on PATH) is killed and reaped before the
// program is gone: no dialog outlives it.
TEST_F(RealProgram, ADialogThatIgnoresTheSignalToGoEndsWithTheProgram) {
    TempDir bin;
    const fs::path started = bin.path() / "started";
    {
        std::ofstream script(bin.path() / "zenity", std::ios::binary);
        script << "#!/bin/sh\ntrap '' TERM\necho $$ > '" << started.string() << "'\nexec /bin/sleep 120\n";
    }
    fs::permissions(bin.path() / "zenity", fs::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    ScopedEnv path("PATH", bin.path().string() + ":" + (old_path != nullptr ? old_path : "/usr/bin:/bin"));
    start();

    click("Speichern");
    ASSERT_TRUE(wait_until([&] { return !read_file(started).empty(); }, 20s)) << "the stand-in did not start";
    const pid_t dialog = std::stoi(read_file(started));
    ASSERT_EQ(::kill(dialog, 0), 0) << "the stand-in should be running";

    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    const bool left = ::kill(dialog, 0) == 0;
    if (left) ::kill(dialog, SIGKILL);  // leave nothing behind
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(left) << "the dialog program outlived the program";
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
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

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
    // Each box seen ticked before the end, so that a slow frame under load
    // is not taken for a lost report.
    for (const std::string* window : {&window_, &other_window}) {
        const auto box = widget_in(*window, k_save_on_exit);
        ASSERT_TRUE(box) << "the layout has no check box " << k_save_on_exit;
        ASSERT_TRUE(tick_check_box(*window, *box));
    }
    ::kill(program_->pid(), SIGTERM);
    ::kill(other->pid(), SIGTERM);
    EXPECT_EQ(program_->wait_exit(20s), std::optional<int>(0));
    EXPECT_EQ(other->wait_exit(20s), std::optional<int>(0));
    EXPECT_TRUE(is_complete_report(read_file(dir_.path() / report_file_name())));
    EXPECT_TRUE(is_complete_report(read_file(dir_.path() / numbered_file_name(report_file_name(), 2))));
}

// ------------------------------------------- the report kept on disk while ticked

// A file as the disk has it. Every rewrite renames a new file over the name,
// so the inode tells a rewrite even of the same text within the same second.
struct OnDisk {
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    std::string text;
    bool operator==(const OnDisk&) const = default;
};

// Inode, time and text from one open file, so that a rename in between
// cannot mix two versions.
std::optional<OnDisk> on_disk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    OnDisk seen;
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        seen.inode = st.st_ino;
        seen.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) seen.text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return seen;
}

// What a run left in its folder, leaving out the test's own capture of its
// standard error.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stderr") names.insert(name);
    }
    return names;
}

bool holds_line(const fs::path& report, const std::string& title) {
    return report_lines(read_file(report)).count(title) > 0;
}

// Ends that run none of the program's exit code: what the folder holds then
// is what the run kept there while it counted.
TEST_F(RealProgram, AnAbruptEndLeavesTheReportKeptDuringTheRun) {
    struct Case {
        const char* name;
        int signal;
        bool ticked;
    };
    const Case cases[] = {
        {"killed", SIGKILL, true},
        {"crashed", SIGSEGV, true},
        {"killed, box not ticked", SIGKILL, false},
    };
    // The cases live side by side through one stretch, each in a folder of
    // its own.
    struct Run {
        explicit Run(const Case& c) : end(c) {}
        const Case& end;
        TempDir folder;
        std::unique_ptr<ProgramProcess> program;
        std::string window;
        SteadyClock::time_point ended;
        std::vector<OnDisk> versions;  // each write of the report the test saw
        fs::path report() const { return folder.path() / report_file_name(); }
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs.push_back(std::make_unique<Run>(c));
        Run& run = *runs.back();
        launch(run.program, run.window, run.folder.path());
        ASSERT_FALSE(run.window.empty());
        if (!c.ticked) continue;
        click(run.window, k_save_on_exit);
        // The tick claims the file at once, before anything ends the run.
        ASSERT_TRUE(wait_until([&] { return fs::exists(run.report()); }, 3s))
            << "no report right after the tick; stderr: " << run.program->stderr_text();
    }

    const std::string title = "Arbeit bis zum jähen Ende";
    TestWindow work(title);
    activate(work.id());
    const auto in_front_since = SteadyClock::now();
    // Three rewrite periods. The clicks before it keep the count running
    // for half the inactivity limit; a stretch longer than that moves the
    // pointer a little each half limit, so that no pause comes. The files
    // are watched often enough to see every write.
    const auto half_limit = default_idle_limit() / 2;
    auto last_input = in_front_since;
    int nudges = 0;
    while (SteadyClock::now() < in_front_since + 3 * k_period) {
        if (SteadyClock::now() - last_input >= half_limit) {
            const std::string step = ++nudges % 2 ? "1" : "-1";
            run_tool({"xdotool", "mousemove_relative", "--", step, step});
            last_input = SteadyClock::now();
        }
        for (auto& run : runs) {
            if (!run->end.ticked) continue;
            const std::optional<OnDisk> seen = on_disk(run->report());
            if (seen && (run->versions.empty() || *seen != run->versions.back())) run->versions.push_back(*seen);
        }
        std::this_thread::sleep_for(100ms);
    }
    for (auto& run : runs) {
        ASSERT_EQ(::kill(run->program->pid(), run->end.signal), 0);
        run->ended = SteadyClock::now();
    }

    for (auto& run : runs) {
        SCOPED_TRACE(run->end.name);
        const auto status = run->program->wait_exit(20s);
        ASSERT_TRUE(status) << "the program outlived " << sigabbrev_np(run->end.signal);
        EXPECT_EQ(*status, 128 + run->end.signal) << run->program->stderr_text();
        const fs::path panic_log = run->folder.path() / "panic_log.txt";
        if (!run->end.ticked) {
            EXPECT_EQ(files_in(run->folder.path()), std::set<std::string>{}) << "a run without the tick wrote";
            continue;
        }
        if (run->end.signal == SIGSEGV) {
            const std::string log = read_file(panic_log);
            EXPECT_TRUE(log.rfind("Panik: ", 0) == 0 || log.find("\nPanik: ") != std::string::npos)
                << "no crash line in " << panic_log << ":\n"
                << log;
        } else {
            EXPECT_FALSE(fs::exists(panic_log)) << read_file(panic_log);
        }
        ASSERT_TRUE(fs::exists(run->report())) << "the kept report is gone";
        const std::string text = read_file(run->report());
        ASSERT_TRUE(is_complete_report(text));
        const auto lines = report_lines(text);
        ASSERT_TRUE(lines.count(title)) << text;
        const double in_front = seconds_between(in_front_since, run->ended);
        std::printf("%s after %.1f s in front:\n%s", run->end.name, in_front, text.c_str());
        // The last rewrite came at most one period before the end, at the
        // first once-a-second frame past it; the switch was seen within a
        // poll (0.5 s) and the line lost under a second to rounding down.
        EXPECT_GE(lines.at(title), in_front - KeptReport::k_rewrite_every.secs - 3) << text;
        EXPECT_LE(lines.at(title), in_front + 1) << text;
        // Meanwhile each write came a period after the one before, not
        // sooner (the count changed every second), nor much later (a kill
        // then would have cost more).
        const double period = static_cast<double>(KeptReport::k_rewrite_every.secs);
        double shortest = period;
        double longest = period;
        std::ostringstream gaps;
        for (std::size_t i = 1; i < run->versions.size(); ++i) {
            const double gap =
                static_cast<double>(run->versions[i].modified_ns - run->versions[i - 1].modified_ns) / 1e9;
            shortest = std::min(shortest, gap);
            longest = std::max(longest, gap);
            gaps << gap << " s ";
        }
        EXPECT_GE(shortest, period - 0.5) << "seconds between writes: " << gaps.str();
        EXPECT_LE(longest, period + 3) << "seconds between writes: " << gaps.str();
    }
}

// Sets or clears the immutable flag, as chattr +i / -i does: the file can
// then be neither replaced nor written, not even by root. Zero, or errno.
int set_immutable(const fs::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int err = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errno;
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) err = errno;
    }
    ::close(fd);
    return err;
}

// The kept file made unreplaceable during the run (immutable here; on
// Windows a spreadsheet or a virus scanner holding it open): the run goes on
// under the next free name, and the final report there holds the whole run;
// the refused file stays as it was.
TEST_F(RealProgram, AKeptReportThatRefusesReplacementGoesOnUnderTheNextFreeName) {
    {
        const fs::path probe = dir_.path() / "sperrprobe";
        std::ofstream(probe) << "x";
        const int err = set_immutable(probe, true);
        if (err != 0) {
            fs::remove(probe);
            GTEST_SKIP() << "cannot make a file immutable in " << dir_.path() << " (" << std::strerror(err)
                         << "): needs root and a file system with the flag (ext4, XFS, btrfs)";
        }
        ASSERT_EQ(set_immutable(probe, false), 0);
        fs::remove(probe);
    }
    const fs::path first = dir_.path() / report_file_name();
    const fs::path second = dir_.path() / numbered_file_name(report_file_name(), 2);
    const auto started = SteadyClock::now();
    start();
    click(k_save_on_exit);
    ASSERT_TRUE(wait_until([&] { return fs::exists(first); }, 3s))
        << "no report right after the tick; stderr: " << program_->stderr_text();
    const auto ticked = SteadyClock::now();

    const std::string title = "Arbeit an einer gesperrten Datei";
    TestWindow work(title);
    activate(work.id());
    const auto in_front_since = SteadyClock::now();
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(set_immutable(first, true), 0);
    // Undone whatever happens, before the folder goes.
    struct Thaw {
        fs::path file;
        ~Thaw() { set_immutable(file, false); }
    } thaw{first};
    const std::string frozen = read_file(first);

    EXPECT_TRUE(wait_until([&] { return fs::exists(second); }, k_period + 3s))
        << "no rewrite went elsewhere within a period; stderr: " << program_->stderr_text();
    std::this_thread::sleep_for(3s);
    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    const auto ended = SteadyClock::now();
    ASSERT_TRUE(status) << "the program did not exit";
    EXPECT_EQ(*status, 0) << program_->stderr_text();

    EXPECT_EQ(read_file(first), frozen) << "the refused file was changed";
    ASSERT_TRUE(fs::exists(second)) << "the final report is nowhere";
    const std::string text = read_file(second);
    std::printf("refused file:\n%sfinal report in %s:\n%s", frozen.c_str(), second.filename().c_str(), text.c_str());
    ASSERT_TRUE(is_complete_report(text));
    const auto lines = report_lines(text);
    ASSERT_TRUE(lines.count(title)) << text;
    // The whole run: the total counts from the start, the window's line
    // from its switch (seen within a poll, each line losing under a second).
    EXPECT_GE(lines.at("Gesamtzeit"), seconds_between(ticked, ended) - 2) << text;
    EXPECT_LE(lines.at("Gesamtzeit"), seconds_between(started, ended) + 1) << text;
    EXPECT_GE(lines.at(title), seconds_between(in_front_since, ended) - 2) << text;
    const std::string log = read_file(dir_.path() / "panic_log.txt");
    EXPECT_NE(log.find("Fehler beim Ersetzen der Datei " + first.filename().string()), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "told once: " << log;
    EXPECT_EQ(files_in(dir_.path()),
              (std::set<std::string>{first.filename().string(), second.filename().string(), "panic_log.txt"}));
}

// Unticking takes back the run's own file, and only that: an earlier report
// of the day in the same folder stays as it was.
TEST_F(RealProgram, UntickingRemovesOnlyTheRunsOwnReport) {
    const fs::path earlier = dir_.path() / report_file_name();
    std::ofstream(earlier) << "Gesamtzeit: 01:00:00\nEin früherer Lauf: 01:00:00\n";
    const auto earlier_before = on_disk(earlier);
    ASSERT_TRUE(earlier_before);
    const fs::path own = dir_.path() / numbered_file_name(report_file_name(), 2);

    start();
    click(k_save_on_exit);
    ASSERT_TRUE(wait_until([&] { return fs::exists(own); }, 3s))
        << "no report of the run beside the earlier one; stderr: " << program_->stderr_text();
    EXPECT_TRUE(is_complete_report(read_file(own)));
    click(k_save_on_exit);
    EXPECT_TRUE(wait_until([&] { return !fs::exists(own); }, 3s)) << "the run's report outlived its tick";

    // Unticked, the end writes nothing either.
    close_through_window_manager();
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not exit";
    EXPECT_EQ(*status, 0) << program_->stderr_text();
    EXPECT_EQ(files_in(dir_.path()), std::set<std::string>{earlier.filename().string()});
    EXPECT_EQ(on_disk(earlier), earlier_before) << "the earlier report was touched";
}

// While counting is paused the report does not change, so the disk is left
// alone: no rewrite of the same text either. Input ends the pause, and the
// file follows the count again.
TEST_F(RealProgram, APausedStretchLeavesTheKeptReportAlone) {
    constexpr int limit_s = static_cast<int>(k_limit_min);  // the settings slider's least
    const auto started = SteadyClock::now();
    start();
    const auto window_seen = SteadyClock::now();
    click(k_save_on_exit);

    // The limit at its lowest through the settings window: a ctrl+click
    // turns the slider into a text field.
    const auto size = window_geometry(window_);
    ASSERT_TRUE(size);
    test::UiHarness layout(ImVec2(static_cast<float>(size->width), static_cast<float>(size->height)));
    layout.frame();
    layout.frame();
    layout.click("Einstellungen");
    layout.frame();
    const TraceItem* slider = test::find_in(layout, "Einstellungen", "Inaktivitätsgrenze");
    ASSERT_NE(slider, nullptr) << "no limit slider in the settings window";
    const ImVec2 slider_at = test::centre(*slider);
    click("Einstellungen");
    run_tool({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(slider_at.x)),
              std::to_string(static_cast<int>(slider_at.y)), "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
    run_tool({"xdotool", "key", "ctrl+a", "type", std::to_string(limit_s)});
    run_tool({"xdotool", "key", "Return"});
    // From here on the test leaves the X server alone: a key or a pointer
    // move of its own would end the pause.
    const auto last_input = SteadyClock::now();

    const fs::path report = dir_.path() / report_file_name();
    ASSERT_TRUE(fs::exists(report)) << "no report after the tick; stderr: " << program_->stderr_text();
    // Paused from the limit on, the file takes at most the count up to the
    // pause, then stays: wait until it has not changed for longer than a
    // rewrite period. It settles within the limit, a period for the paused
    // report's rewrite and that quiet period.
    std::this_thread::sleep_until(last_input + std::chrono::seconds(limit_s + 2));
    std::optional<OnDisk> settled = on_disk(report);
    auto settled_since = SteadyClock::now();
    int same_text_rewrites = 0;
    int new_text_rewrites = 0;
    const auto settle_bound = std::chrono::seconds(limit_s) + 2 * k_period + 20s;
    while (SteadyClock::now() - settled_since < k_period + 1s) {
        ASSERT_LT(seconds_between(last_input, SteadyClock::now()), std::chrono::duration<double>(settle_bound).count())
            << "still rewritten long after the pause should have begun: " << same_text_rewrites
            << " rewrites of the same text, " << new_text_rewrites
            << " with a new one (a count that never paused: was the limit lowered?):\n"
            << (settled ? settled->text : "");
        std::this_thread::sleep_for(200ms);
        const std::optional<OnDisk> now = on_disk(report);
        if (now != settled) {
            if (now && settled && now->text == settled->text) {
                ++same_text_rewrites;
            } else {
                ++new_text_rewrites;
            }
            settled = now;
            settled_since = SteadyClock::now();
        }
    }
    ASSERT_TRUE(settled) << "the report went away";
    ASSERT_TRUE(is_complete_report(settled->text));
    std::printf("settled %.1f s after the last input, %.1f s after the start:\n%s",
                seconds_between(last_input, settled_since), seconds_between(started, settled_since),
                settled->text.c_str());
    // It holds the count up to the pause: that much had changed since the
    // write before it.
    const int frozen_total = report_lines(settled->text).at("Gesamtzeit");
    EXPECT_GE(frozen_total, seconds_between(window_seen, last_input) + limit_s - 2) << settled->text;
    EXPECT_LE(frozen_total, seconds_between(started, last_input) + limit_s + 3) << settled->text;

    // More than two rewrite periods of the pause. Forcing the file to the
    // disk, which may come meanwhile, leaves its time as it is.
    std::this_thread::sleep_for(2 * k_period + 5s);
    EXPECT_EQ(on_disk(report), settled) << "written during the pause";

    run_tool({"xdotool", "mousemove_relative", "--", "7", "7"});
    EXPECT_TRUE(wait_until([&] { return on_disk(report) != settled; }, k_period + 5s))
        << "not rewritten after the input";
    const auto resumed = on_disk(report);
    ASSERT_TRUE(resumed);
    ASSERT_TRUE(is_complete_report(resumed->text));
    EXPECT_GT(report_lines(resumed->text).at("Gesamtzeit"), frozen_total) << resumed->text;
}

// Two ticked instances in one folder: each claims a name of its own and keeps
// its own count there, so a kill of both leaves both.
TEST_F(RealProgram, TwoTickedInstancesKeepOneReportEachThroughAKill) {
    const fs::path first_report = dir_.path() / report_file_name();
    const fs::path second_report = dir_.path() / numbered_file_name(report_file_name(), 2);
    start();
    click(k_save_on_exit);
    ASSERT_TRUE(wait_until([&] { return fs::exists(first_report); }, 3s)) << program_->stderr_text();
    // A window only the first instance sees.
    const std::string only_first = "Nur der erste Lauf sah mich";
    TestWindow early(only_first);
    activate(early.id());
    std::this_thread::sleep_for(3s);
    // Away from it before the second starts, whose first look at the front
    // would otherwise find it there.
    activate(window_);

    std::unique_ptr<ProgramProcess> second;
    std::string second_window;
    launch(second, second_window);
    click(second_window, k_save_on_exit);
    ASSERT_TRUE(wait_until([&] { return fs::exists(second_report); }, 3s)) << second->stderr_text();
    const std::string both = "Beide Läufe sahen mich";
    TestWindow late(both);
    activate(late.id());
    // Both files there while the runs go on, each brought up to date by its
    // own run's next rewrite.
    EXPECT_TRUE(
        wait_until([&] { return holds_line(first_report, both) && holds_line(second_report, both); }, k_period + 5s))
        << "first:\n"
        << read_file(first_report) << "second:\n"
        << read_file(second_report);

    ::kill(program_->pid(), SIGKILL);
    ::kill(second->pid(), SIGKILL);
    EXPECT_EQ(program_->wait_exit(20s), std::optional<int>(128 + SIGKILL));
    EXPECT_EQ(second->wait_exit(20s), std::optional<int>(128 + SIGKILL));
    const std::string first_text = read_file(first_report);
    const std::string second_text = read_file(second_report);
    ASSERT_TRUE(is_complete_report(first_text));
    ASSERT_TRUE(is_complete_report(second_text));
    const auto first_lines = report_lines(first_text);
    const auto second_lines = report_lines(second_text);
    EXPECT_TRUE(first_lines.count(only_first)) << first_text;
    EXPECT_FALSE(second_lines.count(only_first)) << "the second run's file holds the first run's count:\n"
                                                 << second_text;
    EXPECT_TRUE(first_lines.count(both)) << first_text;
    EXPECT_TRUE(second_lines.count(both)) << second_text;
    EXPECT_FALSE(fs::exists(dir_.path() / numbered_file_name(report_file_name(), 3)));
}

// What a screenshot of the program shows in the places where the harness
// lays out one title's characters at the same window size.
struct TitleInk {
    int emoji_colour_pixels = 0;    // clearly coloured pixels in the emoji's cell
    std::vector<int> han_kana_ink;  // light pixels in each CJK character's cell
    int star_ink = 0;
};

class TitlesInAnyScript : public RealProgram {
protected:
    static constexpr const char* k_title = "Glyphen 😀 中文标题 日本語のタイトル ★";

    // Runs the program, lets the title be in front for a while, brings the
    // program back to the front and measures its window.
    TitleInk run_and_measure(const std::string& shot_name) {
        const auto shot = shoot_run(shot_name, [](const std::string& window) {
            TestWindow titled(k_title);
            activate(titled.id());
            std::this_thread::sleep_for(4s);
            activate(window);
            // A frame notes the new characters, the next one draws them.
            std::this_thread::sleep_for(1500ms);
        });
        return shot ? measure(shot->picture, shot->geometry) : TitleInk{};
    }

    // The same layout without a GPU: where each character of the title sits.
    static TitleInk measure(const RgbaImage& shot, const Geometry& geometry) {
        test::UiHarness layout(ImVec2(static_cast<float>(geometry.width), static_cast<float>(geometry.height)));
        // The title has the most time in the real run, so it is the first
        // row there; alone in the table here, it is the first row too.
        layout.fakes.probe.title = k_title;
        layout.app = std::make_unique<ActivityApp>(layout.fakes.seams());
        for (int i = 0; i < 3; ++i) {
            layout.fakes.clock.advance_ms(500);
            layout.fakes.input.wiggle();
            layout.frame();
        }
        const TraceItem* cell = layout.find(k_title);
        if (cell == nullptr) {
            ADD_FAILURE() << "the harness shows no row for the title";
            return {};
        }
        ImFont* font = ImGui::GetIO().FontDefault;
        const auto x_after = [&](std::string_view prefix) {
            const std::string drawn = gui_text(prefix);
            return cell->min.x + font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, drawn.c_str()).x;
        };
        const int y0 = static_cast<int>(cell->min.y);
        const int y1 = static_cast<int>(cell->max.y);
        const auto count = [&](float from, float to, auto pred) {
            int n = 0;
            for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y) {
                for (int x = std::max(0, static_cast<int>(from)); x < std::min(shot.width, static_cast<int>(to)); ++x) {
                    n += pred(&shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 4]) ? 1 : 0;
                }
            }
            return n;
        };
        const auto colourful = [](const std::uint8_t* p) {
            return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
        };
        const auto light = [](const std::uint8_t* p) { return p[0] + p[1] + p[2] > 3 * 110; };

        TitleInk ink;
        const std::string title = k_title;
        std::size_t i = 0;
        while (i < title.size()) {
            const std::size_t start = i;
            const auto c = next_code_point(title, i);
            if (!c) break;
            const float from = x_after(title.substr(0, start));
            const float to = x_after(title.substr(0, i));
            if (*c == 0x1F600) ink.emoji_colour_pixels = count(from, to, colourful);
            if (*c == 0x2605) ink.star_ink = count(from, to, light);
            if (*c >= 0x3040 && *c <= 0x9FFF) ink.han_kana_ink.push_back(count(from, to, light));
        }
        return ink;
    }
};

// The title shows its emoji in colour and each CJK character with a shape
// of its own. The control run, with a fontconfig that knows DejaVu alone,
// shows what the same measurement gives for fallback glyphs: no colour, and
// twelve copies of one shape.
TEST_F(TitlesInAnyScript, EmojiAndCjkGetRealGlyphsFromTheSystemFonts) {
    const TitleInk real = run_and_measure("e2e-program-glyphs.png");
    TitleInk control;
    {
        test::FontConfigWith only_dejavu({"/usr/share/fonts/truetype/dejavu"});
        control = run_and_measure("e2e-program-glyphs-dejavu-only.png");
    }
    ASSERT_EQ(real.han_kana_ink.size(), 12u);
    ASSERT_EQ(control.han_kana_ink.size(), 12u);
    const auto spread = [](const std::vector<int>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return *lo > 0 ? static_cast<double>(*hi) / *lo : 0.0;
    };
    const auto print = [](const std::vector<int>& v) {
        std::ostringstream out;
        for (int n : v) out << n << ' ';
        return out.str();
    };

    std::printf("emoji colour pixels %d (control %d); CJK ink %s(control %s)\n", real.emoji_colour_pixels,
                control.emoji_colour_pixels, print(real.han_kana_ink).c_str(), print(control.han_kana_ink).c_str());
    EXPECT_GE(real.emoji_colour_pixels, 20) << "the emoji is not in colour";
    EXPECT_EQ(control.emoji_colour_pixels, 0) << "the control measures colour where there is none";
    EXPECT_GE(*std::min_element(real.han_kana_ink.begin(), real.han_kana_ink.end()), 8)
        << "a CJK character without ink: " << print(real.han_kana_ink);
    // Strokes differ from character to character (の has few, 題 many);
    // fallback glyphs are one shape repeated.
    EXPECT_GE(spread(real.han_kana_ink), 1.6) << print(real.han_kana_ink);
    EXPECT_LE(spread(control.han_kana_ink), 1.3) << print(control.han_kana_ink);
    EXPECT_GE(real.star_ink, 8);
    EXPECT_GE(control.star_ink, 8);
}

// The desktop's scale: with Xft.dpi 192 in the X resource database, as a
// desktop set to 200 % leaves it, the program's text is twice as tall.
class DesktopScale : public RealProgram {
protected:
    void TearDown() override { set_xft_dpi(std::nullopt); }

    // What `xrdb -merge` leaves: RESOURCE_MANAGER on the root window.
    static void set_xft_dpi(const std::optional<std::string>& dpi) {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        if (dpi) {
            const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t" + *dpi + "\n";
            XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources.data()),
                            static_cast<int>(resources.size()));
        } else {
            XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
        }
        XCloseDisplay(d);
    }

    int heading_ink_rows(const std::string& shot_name, float scale) {
        const auto shot = shoot_run(shot_name, [](const std::string&) { std::this_thread::sleep_for(1s); });
        return shot ? heading_ink(*shot, scale) : 0;
    }
};

TEST_F(DesktopScale, XftDpi192DrawsTextTwiceAsTall) {
    set_xft_dpi(std::nullopt);
    const int at_96 = heading_ink_rows("e2e-program-scale-1.png", 1.0f);
    set_xft_dpi("192");
    const int at_192 = heading_ink_rows("e2e-program-scale-2.png", 2.0f);
    std::printf("heading ink rows: %d at 96 dpi, %d at 192 dpi\n", at_96, at_192);
    ASSERT_GE(at_96, 10) << "no heading where the layout puts it";
    EXPECT_NEAR(static_cast<double>(at_192) / at_96, 2.0, 0.2);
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
