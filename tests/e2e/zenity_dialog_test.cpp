// The Linux save dialog for real: zenity on an X server (run under
// scripts/with-xvfb), driven with xdotool like a user would; plus the child
// process contract (arguments, exit codes, output) checked with stand-in
// programs placed on PATH.
#include "e2e/desktop.h"
#include "platform/save_dialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace fok {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = SaveDialogResult::Kind;
using e2e::map_german_letters;
using e2e::read_file;
using e2e::run_tool;
using e2e::ScopedEnv;
using e2e::TempDir;
using e2e::ToolRun;

// Guards against a hang only; no test expects to come near it.
constexpr auto k_patience = 30s;

class OpenDialog {
public:
    explicit OpenDialog(const std::string& name) : dialog_(make_save_dialog()) {
        result_ = std::async(std::launch::async, [this, name] { return dialog_->ask(name, cancel_); });
    }
    ~OpenDialog() {
        // Never leave a dialog behind, whatever the test did.
        cancel_.cancel();
        if (result_.valid()) result_.wait();
    }
    Cancellation& cancellation() { return cancel_; }
    // None when ask() has not returned in time.
    std::optional<SaveDialogResult> result() {
        if (result_.wait_for(k_patience) != std::future_status::ready) return std::nullopt;
        return result_.get();
    }

private:
    std::shared_ptr<SaveDialog> dialog_;
    Cancellation cancel_;
    std::future<SaveDialogResult> result_;
};

// --- Real zenity -------------------------------------------------------------

class RealZenity : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
        ASSERT_EQ(run_tool({"xdotool", "version"}).status, 0) << "xdotool is missing";
        ASSERT_TRUE(map_german_letters()) << "could not give ä, ö, ü, ß keys of their own";
    }

    // The dialog's window id, once it is shown.
    std::string wait_for_window() {
        const ToolRun r =
            run_tool({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^zenity$"});
        std::string id = r.out.substr(0, r.out.find('\n'));
        return id;
    }

    // Real key events to the focused window: GTK ignores events sent to a
    // window directly (xdotool --window), as synthetic ones.
    static void key(const std::string& window, const std::vector<std::string>& keys) {
        run_tool({"xdotool", "windowactivate", "--sync", window});
        std::vector<std::string> args{"xdotool", "key", "--clearmodifiers"};
        args.insert(args.end(), keys.begin(), keys.end());
        run_tool(args);
    }

    // Replaces the whole name field with `text`.
    static void type_name(const std::string& window, const std::string& text) {
        run_tool({"xdotool", "windowactivate", "--sync", window});
        run_tool({"xdotool", "key", "--clearmodifiers", "Home", "shift+End"});
        run_tool({"xdotool", "type", "--clearmodifiers", "--delay", "15", text});
    }

    // Quieter GTK on a bare X server; the product itself sets none of these.
    ScopedEnv gsettings_{"GSETTINGS_BACKEND", "memory"};
    ScopedEnv no_at_bridge_{"NO_AT_BRIDGE", "1"};
};

TEST_F(RealZenity, TypedPathWithUmlautsIsPicked) {
    TempDir dir;
    const std::string target = (dir.path() / "Bericht_Übung_Größe.txt").string();
    OpenDialog open("20250101_Aktivität.txt");
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty()) << "no zenity window appeared";
    type_name(window, target);
    key(window, {"Return"});

    const std::optional<SaveDialogResult> r = open.result();
    ASSERT_TRUE(r.has_value()) << "ask() did not return";
    EXPECT_EQ(r->kind, Kind::picked);
    EXPECT_EQ(r->path, target);
    EXPECT_FALSE(fs::exists(target)) << "the dialog only names the file; the writer creates it";
}

TEST_F(RealZenity, SuggestedNameIsOfferedInTheWorkingDirectory) {
    TempDir dir;
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    OpenDialog open("20250101_Aktivität.txt");
    const std::string window = wait_for_window();
    fs::current_path(old);
    ASSERT_FALSE(window.empty());
    // What a user sees: once per run, for a look by a person.
    run_tool({"import", "-window", "root", "/tmp/zenity.png"});
    key(window, {"Return"});

    const std::optional<SaveDialogResult> r = open.result();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Kind::picked);
    EXPECT_EQ(r->path, (dir.path() / "20250101_Aktivität.txt").string());
}

// The user's own cancel, by key and by the dialog's button, stays a cancel:
// zenity exits with 1 as it does when it cannot reach the display.
TEST_F(RealZenity, EscapeAndTheCancelButtonCancel) {
    // The button's mnemonic as the untranslated dialog has it.
    ScopedEnv messages("LC_ALL", "C.UTF-8");
    const std::vector<std::string> ways[] = {{"Escape"}, {"alt+c"}};
    for (const std::vector<std::string>& way : ways) {
        SCOPED_TRACE(way.front());
        OpenDialog open("20250101_Aktivität.txt");
        const std::string window = wait_for_window();
        ASSERT_FALSE(window.empty());
        key(window, way);
        const std::optional<SaveDialogResult> r = open.result();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, Kind::cancelled) << r->reason;
        EXPECT_EQ(r->path, "");
        EXPECT_EQ(r->reason, "");
    }
}

// A display number nobody serves.
std::string unused_display() {
    for (int n = 4093; n > 1000; --n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            return ":" + std::to_string(n);
        }
    }
    return ":4093";
}

// zenity that cannot reach a display exits with 1, as on the user's cancel;
// what it says on stderr tells the two apart, and the user reads its words.
TEST_F(RealZenity, NoDisplayIsAFailureInZenitysWords) {
    const std::string nowhere = unused_display();
    const std::string x_display = std::getenv("DISPLAY");
    struct Case {
        const char* name;
        std::optional<std::string> gdk_backend;
        std::optional<std::string> display;
        std::string says;  // zenity's line, as GTK 3 puts it
    };
    const Case cases[] = {
        // GDK names the X display though it was told to use Wayland.
        {"Wayland without a compositor", "wayland", x_display, "cannot open display: " + x_display},
        {"Wayland only, no display at all", "wayland", std::nullopt, "cannot open display"},
        {"X display that nobody serves", std::nullopt, nowhere, "cannot open display: " + nowhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv backend("GDK_BACKEND", c.gdk_backend);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        OpenDialog open("20250101_Aktivität.txt");
        const std::optional<SaveDialogResult> r = open.result();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, Kind::failed);
        // GTK 4's zenity (Debian 13) says it in other words and names no display.
        EXPECT_TRUE(r->reason == "zenity: " + c.says || r->reason == "zenity: Failed to open display") << r->reason;
        EXPECT_EQ(r->path, "");
    }
}

// Killed while its window is up (a crash, the OOM killer, a user's kill):
// the dialog went away without the user's word.
TEST_F(RealZenity, KilledWhileShownIsAFailureNamingTheSignal) {
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig);
        OpenDialog open("20250101_Aktivität.txt");
        const std::string window = wait_for_window();
        ASSERT_FALSE(window.empty());
        const ToolRun pid_run = run_tool({"xdotool", "getwindowpid", window});
        ASSERT_EQ(pid_run.status, 0);
        ASSERT_EQ(::kill(std::stoi(pid_run.out), sig), 0);
        const std::optional<SaveDialogResult> r = open.result();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, Kind::failed);
        EXPECT_EQ(r->reason, std::string("zenity wurde durch das Signal ") + (sig == SIGKILL ? "SIGKILL" : "SIGTERM") +
                                 " beendet");
    }
}

// An X server of the test's own, on a display number it picks itself, that
// the test can take away while a dialog is on it.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "800x600x24"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c = 0;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~OwnXServer() { stop(); }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    const std::string& display() const { return display_; }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The display goes away under a dialog that is shown (the X server crashed,
// the session ended): GDK exits with 1 then, as on a cancel, and says
// nothing; the display that no longer answers tells the two apart.
TEST_F(RealZenity, DisplayLostWhileShownIsAFailure) {
    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "could not start an X server of our own";
    ScopedEnv display("DISPLAY", server.display());
    OpenDialog open("20250101_Aktivität.txt");
    ASSERT_FALSE(wait_for_window().empty()) << "no zenity window appeared on " << server.display();
    server.stop();
    const std::optional<SaveDialogResult> r = open.result();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Kind::failed);
    EXPECT_EQ(r->reason, "zenity: keine Anzeige erreichbar (DISPLAY=" + server.display() + ")");
}

TEST_F(RealZenity, CancellationEndsTheDialogProcess) {
    OpenDialog open("20250101_Aktivität.txt");
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    const ToolRun pid_run = run_tool({"xdotool", "getwindowpid", window});
    ASSERT_EQ(pid_run.status, 0);
    const pid_t pid = std::stoi(pid_run.out);
    ASSERT_EQ(::kill(pid, 0), 0) << "zenity should be running";

    open.cancellation().cancel();
    const std::optional<SaveDialogResult> r = open.result();
    ASSERT_TRUE(r.has_value()) << "ask() did not return after the cancellation";
    EXPECT_EQ(r->kind, Kind::cancelled);
    // Reaped by ask(): the pid no longer exists.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_NE(run_tool({"xdotool", "search", "--onlyvisible", "--name", "^zenity$"}).status, 0)
        << "the dialog is still on screen";
}

// --- The child process contract, with stand-ins on PATH -----------------------

class StandIn : public ::testing::Test {
protected:
    // An executable `name` in the stand-in folder running `body` under /bin/sh;
    // it records its arguments one per line in "<name>.args".
    void make_program(const std::string& name, const std::string& body) {
        const fs::path p = bin_.path() / name;
        std::ofstream out(p, std::ios::binary);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (bin_.path() / (name + ".args")).string() << "'\n"
            << body << "\n";
        out.close();
        fs::permissions(p, fs::perms::owner_all);
    }
    std::string args_of(const std::string& name) { return read_file(bin_.path() / (name + ".args")); }

    SaveDialogResult ask_with_path_only_bin() {
        ScopedEnv path("PATH", bin_.path().string());
        OpenDialog open("20250101_Aktivität.txt");
        std::optional<SaveDialogResult> r = open.result();
        if (!r) throw std::runtime_error("ask() did not return");
        return *r;
    }

    TempDir bin_;
};

TEST_F(StandIn, NeitherProgramIsUnavailableNamingBoth) {
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::unavailable);
    EXPECT_EQ(r.reason, "weder zenity noch kdialog ist installiert");
}

// Found, but the system cannot run it: said as such, not as "not installed".
TEST_F(StandIn, ProgramThatCannotBeRunIsNamedWithTheSystemsReason) {
    const fs::path p = bin_.path() / "zenity";
    std::ofstream(p, std::ios::binary) << "kein Programm\n";
    fs::permissions(p, fs::perms::owner_all);
    SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::unavailable);
    EXPECT_EQ(r.reason, "zenity ließ sich nicht starten (" + std::generic_category().message(ENOEXEC) + ")");

    make_program("kdialog", "echo /k.txt");
    r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::picked) << "kdialog stands in when zenity will not start";
    EXPECT_EQ(r.path, "/k.txt");
}

TEST_F(StandIn, ZenityGetsNameFilterAndOverwriteQuestionAsSeparateArguments) {
    make_program("zenity", "echo '/home/u/Bericht.txt'");
    make_program("kdialog", "exit 7");
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::picked);
    EXPECT_EQ(r.path, "/home/u/Bericht.txt");
    EXPECT_EQ(args_of("zenity"),
              "--file-selection\n--save\n--confirm-overwrite\n--filename=20250101_Aktivität.txt\n"
              "--file-filter=Text | *.txt\n");
    EXPECT_FALSE(fs::exists(bin_.path() / "kdialog.args")) << "kdialog only when zenity is missing";
}

TEST_F(StandIn, KdialogWhenZenityIsMissing) {
    make_program("kdialog", "echo '/home/u/K Bericht.txt'");
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::picked);
    EXPECT_EQ(r.path, "/home/u/K Bericht.txt");
    EXPECT_EQ(args_of("kdialog"), "--getsavefilename\n20250101_Aktivität.txt\nText (*.txt)\n");
}

TEST_F(StandIn, NonExecutableZenityDoesNotCount) {
    make_program("zenity", "echo /nie.txt");
    fs::permissions(bin_.path() / "zenity", fs::perms::owner_read | fs::perms::owner_write);
    make_program("kdialog", "echo /k.txt");
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::picked);
    EXPECT_EQ(r.path, "/k.txt");
}

struct ExitCase {
    const char* name;
    std::string body;
    Kind kind;
    std::string text;  // picked: the path; failed: the reason
    const char* program = "zenity";
};

class StandInExit : public StandIn, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(StandInExit, MapsExitOutputAndErrors) {
    const ExitCase& c = GetParam();
    make_program(c.program, c.body);
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.kind == Kind::picked ? r.path : r.reason, c.text);
    if (r.kind != Kind::picked) {
        EXPECT_EQ(r.path, "");
    }
}

// GLib's own form of a message line, as GTK writes it on stderr.
std::string glib_line(const std::string& level, const std::string& text) {
    return "printf '(zenity:4711): Gtk-" + level + " **: 15:36:24.626: " + text + "\\n' >&2";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandInExit,
    ::testing::Values(
        ExitCase{"picked_one_newline_stripped", "printf '/a/b.txt\\n'", Kind::picked, "/a/b.txt"},
        ExitCase{"picked_without_newline", "printf '/a/b.txt'", Kind::picked, "/a/b.txt"},
        ExitCase{"only_one_newline_stripped", "printf '/a/b\\n\\n'", Kind::picked, "/a/b\n"},
        ExitCase{"newline_inside_the_name_kept", "printf '/a/zwei\\nZeilen.txt\\n'", Kind::picked,
                 "/a/zwei\nZeilen.txt"},
        ExitCase{"bytes_that_are_not_utf8_kept", "printf '/a/\\377\\376.txt\\n'", Kind::picked, "/a/\xFF\xFE.txt"},
        ExitCase{"picked_umlaut_path", "printf '/tmp/Übung Ä.txt\\n'", Kind::picked, "/tmp/Übung Ä.txt"},
        ExitCase{"picked_despite_chatter_on_stderr",
                 glib_line("WARNING", "Theme parsing error: gtk.css:1:2") + "; echo /a/b.txt", Kind::picked,
                 "/a/b.txt"},
        ExitCase{"nul_in_the_reply_failed", "printf '/a/\\000b.txt\\n'", Kind::failed,
                 "zenity gab einen ungültigen Dateinamen zurück"},
        ExitCase{"reply_longer_than_any_path_failed", "/usr/bin/head -c 1048576 /dev/zero | /usr/bin/tr '\\000' a",
                 Kind::failed, "zenity gab eine zu lange Antwort zurück"},
        ExitCase{"exit_1_no_output_is_cancel", "exit 1", Kind::cancelled, ""},
        ExitCase{"exit_1_with_output_is_cancel", "echo /x.txt; exit 1", Kind::cancelled, ""},
        ExitCase{"kdialog_exit_1_is_cancel", "exit 1", Kind::cancelled, "", "kdialog"},
        // GTK talks on stderr on many desktops; a cancel stays a cancel.
        ExitCase{"exit_1_with_gtk_chatter_is_cancel",
                 "printf '(zenity:4711): Gtk-Message: 15:36:24.626: GtkDialog mapped without a transient parent. "
                 "This is discouraged.\\n' >&2\n" +
                     glib_line("WARNING", "Theme parsing error: gtk.css:1:2") + "\nexit 1",
                 Kind::cancelled, ""},
        // The ways GDK ends with 1 when it has no display, or loses it.
        ExitCase{"exit_1_no_display_failed",
                 "echo >&2\n" + glib_line("WARNING", "cannot open display: :987") + "\nexit 1", Kind::failed,
                 "zenity: cannot open display: :987"},
        ExitCase{"exit_1_no_display_gtk4_failed", glib_line("WARNING", "Failed to open display") + "\nexit 1",
                 Kind::failed, "zenity: Failed to open display"},
        ExitCase{"exit_1_no_display_unnamed_failed", glib_line("WARNING", "cannot open display: ") + "\nexit 1",
                 Kind::failed, "zenity: cannot open display"},
        ExitCase{"exit_1_lost_wayland_failed",
                 "echo 'Error 71 (Protocol error) dispatching to Wayland display.' >&2; exit 1", Kind::failed,
                 "zenity: Error 71 (Protocol error) dispatching to Wayland display."},
        ExitCase{"exit_1_lost_x_server_failed",
                 "printf '(zenity:4711): Gdk-Message: 15:36:24.626: zenity: Fatal IO error 11 (Resource temporarily "
                 "unavailable) on X server :0.\\n' >&2; exit 1",
                 Kind::failed, "zenity: Fatal IO error 11 (Resource temporarily unavailable) on X server :0."},
        ExitCase{"kdialog_without_display_aborts",
                 "printf 'qt.qpa.xcb: could not connect to display \\nThis application failed to start.\\n' >&2\n"
                 "kill -ABRT $$",
                 Kind::failed,
                 "kdialog wurde durch das Signal SIGABRT beendet: qt.qpa.xcb: could not connect to display", "kdialog"},
        ExitCase{"exit_0_no_output_failed", "exit 0", Kind::failed, "zenity gab keinen Dateinamen zurück"},
        ExitCase{"exit_0_empty_line_failed", "echo", Kind::failed, "zenity gab keinen Dateinamen zurück"},
        ExitCase{"exit_5_failed", "echo /x.txt; exit 5", Kind::failed, "zenity endete mit Exit-Code 5"},
        ExitCase{"exit_255_says_why",
                 "echo 'This option is not available. Please see --help for all possible usages.' >&2; exit 255",
                 Kind::failed,
                 "zenity endete mit Exit-Code 255: This option is not available. Please see --help for all possible "
                 "usages."},
        // Warnings and notes are not the reason; zenity 4 warns of options
        // it no longer needs on every run.
        ExitCase{"warnings_are_not_the_reason",
                 "echo 'Warning: --confirm-overwrite is deprecated and will be removed in a future version of "
                 "zenity. Ignoring.' >&2\n" +
                     glib_line("WARNING", "Theme parsing error: gtk.css:1:2") + "\n" +
                     glib_line("CRITICAL", "gtk_widget_show: assertion GTK_IS_WIDGET (widget) failed") + "\nexit 255",
                 Kind::failed,
                 "zenity endete mit Exit-Code 255: gtk_widget_show: assertion GTK_IS_WIDGET (widget) failed"},
        ExitCase{"killed_after_only_warnings", "echo 'Warning: --confirm-overwrite is deprecated.' >&2\nkill -9 $$",
                 Kind::failed, "zenity wurde durch das Signal SIGKILL beendet"},
        ExitCase{"error_line_made_readable", "printf '\\n  \\nb\\377se\\tZeile\\033[0m:\\nzweite\\n' >&2; exit 3",
                 Kind::failed, "zenity endete mit Exit-Code 3: b\xEF\xBF\xBDse Zeile [0m"},
        ExitCase{"kdialog_exit_5_failed", "exit 5", Kind::failed, "kdialog endete mit Exit-Code 5", "kdialog"},
        ExitCase{"killed_by_itself_failed", "echo /x.txt; kill -9 $$", Kind::failed,
                 "zenity wurde durch das Signal SIGKILL beendet"},
        ExitCase{"terminated_not_by_us_failed", "kill -TERM $$", Kind::failed,
                 "zenity wurde durch das Signal SIGTERM beendet"},
        ExitCase{"stdin_is_empty", "if read -r line; then echo \"/got/$line\"; else echo /eof.txt; fi", Kind::picked,
                 "/eof.txt"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// A dialog that ends with 1 and says nothing is the user's cancel while the
// display it was pointed at still answers; when none does, it cannot have
// been shown (or its display went away under it).
TEST_F(StandIn, SilentExit1IsACancelOnlyWhileADisplayAnswers) {
    make_program("zenity", "exit 1");
    const std::string x_display = std::getenv("DISPLAY");
    const std::string nowhere = unused_display();
    struct Case {
        const char* name;
        std::optional<std::string> gdk_backend, display, wayland;
        Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"X display answers", std::nullopt, x_display, std::nullopt, Kind::cancelled, ""},
        {"X display answers, Wayland gone", std::nullopt, x_display, "fok-kein-wayland", Kind::cancelled, ""},
        {"over the network: cannot tell", std::nullopt, "fok-nirgends.invalid:0", std::nullopt, Kind::cancelled, ""},
        {"X display nobody serves", std::nullopt, nowhere, std::nullopt, Kind::failed,
         "zenity: keine Anzeige erreichbar (DISPLAY=" + nowhere + ")"},
        {"only Wayland allowed, and gone", "wayland", x_display, "fok-kein-wayland", Kind::failed,
         "zenity: keine Anzeige erreichbar (WAYLAND_DISPLAY=fok-kein-wayland)"},
        {"no display named", std::nullopt, std::nullopt, std::nullopt, Kind::failed,
         "zenity: keine Anzeige erreichbar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv backend("GDK_BACKEND", c.gdk_backend);
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        const SaveDialogResult r = ask_with_path_only_bin();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.reason, c.reason);
    }
}

// With SIGCHLD ignored the system reaps the child at once and nobody learns
// how it ended: ask() neither hangs nor guesses.
TEST_F(StandIn, ChildReapedByTheSystemIsAnUnknownEnd) {
    make_program("zenity", "echo /a/b.txt");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ::sigaction(SIGCHLD, &ignore, &old);
    std::optional<SaveDialogResult> r;
    {
        ScopedEnv path("PATH", bin_.path().string());
        OpenDialog open("a.txt");
        r = open.result();
    }
    ::sigaction(SIGCHLD, &old, nullptr);
    ASSERT_TRUE(r.has_value()) << "ask() did not return";
    EXPECT_EQ(r->kind, Kind::failed);
    EXPECT_EQ(r->reason, "das Ende von zenity ist unbekannt");
}

// A child that writes without end on both pipes neither blocks on a full
// pipe nor fills our memory: what is kept is bounded, the rest is read away.
TEST_F(StandIn, ChattyChildNeitherBlocksNorFloods) {
    make_program("zenity", "/usr/bin/head -c 33554432 /dev/zero | /usr/bin/tr '\\000' x >&2\necho /a/b.txt");
    SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::picked);
    EXPECT_EQ(r.path, "/a/b.txt");

    // One endless line, then a failure: the status line gets a short piece.
    make_program("zenity", "/usr/bin/head -c 33554432 /dev/zero | /usr/bin/tr '\\000' x >&2\nexit 3");
    r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::failed);
    EXPECT_EQ(r.reason.rfind("zenity endete mit Exit-Code 3: xxx", 0), 0u) << r.reason;
    EXPECT_LT(r.reason.size(), 1000u);
    EXPECT_EQ(r.reason.substr(r.reason.size() - 3), "…");
}

// The program ignores SIGPIPE and its threads may block signals; the dialog
// gets neither, and no descriptor of ours but the three standard ones.
TEST_F(StandIn, ChildStartsWithDefaultSignalsAndOnlyItsStandardStreams) {
    const fs::path status = bin_.path() / "status";
    const fs::path fds = bin_.path() / "fds";
    make_program("zenity", "/usr/bin/grep -E '^Sig(Ign|Blk):' /proc/$$/status > '" + status.string() +
                               "'\n/usr/bin/ls -l /proc/$$/fd > '" + fds.string() + "'\necho /a/b.txt");
    // A file of ours open without close-on-exec.
    const fs::path leak = bin_.path() / "nur-fuer-uns.txt";
    const int leaked = ::open(leak.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {
    }, old_hup{}, old_usr2{};
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    ::sigaction(SIGHUP, &ignore, &old_hup);
    ::sigaction(SIGUSR2, &ignore, &old_usr2);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigaddset(&block, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);  // the worker inherits it

    std::optional<SaveDialogResult> r;
    {
        ScopedEnv path("PATH", bin_.path().string());
        OpenDialog open("a.txt");
        r = open.result();
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGHUP, &old_hup, nullptr);
    ::sigaction(SIGUSR2, &old_usr2, nullptr);
    ::close(leaked);

    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Kind::picked);
    EXPECT_EQ(read_file(status), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
    const std::string open_fds = read_file(fds);
    EXPECT_EQ(open_fds.find(leak.filename().string()), std::string::npos) << open_fds;
    EXPECT_NE(open_fds.find("/dev/null"), std::string::npos) << "stdin is /dev/null: " << open_fds;
}

// A program that leaves something running with its stdout still open must
// not keep ask() waiting once the program itself has exited.
TEST_F(StandIn, ReturnsWhenTheProgramExitsThoughItsPipeStaysOpen) {
    const fs::path bg = bin_.path() / "bg.pid";
    make_program("zenity", "/bin/sleep 25 & echo $! > '" + bg.string() + "'\necho /offen.txt\nexit 0");
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, Kind::picked);
    EXPECT_EQ(r.path, "/offen.txt");
    const std::string pid_text = read_file(bg);
    ASSERT_FALSE(pid_text.empty());
    ::kill(std::stoi(pid_text), SIGTERM);  // the stand-in's leftover
}

TEST_F(StandIn, CancelledBeforeAskStartsNothing) {
    make_program("zenity", "echo /x.txt");
    ScopedEnv path("PATH", bin_.path().string());
    auto dialog = make_save_dialog();
    Cancellation cancel;
    cancel.cancel();
    const SaveDialogResult r = dialog->ask("a.txt", cancel);
    EXPECT_EQ(r.kind, Kind::cancelled);
    EXPECT_FALSE(fs::exists(bin_.path() / "zenity.args"));
}

// Our own cancellation (the program is closing) is a cancel however the
// program ends on our SIGTERM: nobody is left to see a failure.
struct CancelCase {
    const char* name;
    std::string before_start;  // runs before the program says it has started
    std::string after_start;
};

class StandInCancel : public StandIn, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(StandInCancel, CancellationEndsARunningProgram) {
    const fs::path started = bin_.path() / "started";
    const CancelCase& c = GetParam();
    make_program("zenity", c.before_start + "\necho $$ > '" + started.string() + "'\n" + c.after_start);
    ScopedEnv path("PATH", bin_.path().string());
    OpenDialog open("a.txt");
    const auto deadline = std::chrono::steady_clock::now() + k_patience;
    while (read_file(started).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string pid_text = read_file(started);
    ASSERT_FALSE(pid_text.empty());
    open.cancellation().cancel();
    const std::optional<SaveDialogResult> r = open.result();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Kind::cancelled);
    EXPECT_EQ(r->path, "");
    EXPECT_EQ(::kill(std::stoi(pid_text), 0), -1) << "the program is still there";
}

// The second and third programs set their trap before they say they have
// started; the second takes its sleeping child along when the trap runs, the
// third's sleep ignores the signal as well.
INSTANTIATE_TEST_SUITE_P(Cases, StandInCancel,
                         ::testing::Values(CancelCase{"dies_of_the_signal", "", "exec /bin/sleep 25"},
                                           CancelCase{"answers_with_an_exit_code", "trap 'kill $!; exit 3' TERM",
                                                      "/bin/sleep 25 &\nwait"},
                                           // Ended the hard way after a grace.
                                           CancelCase{"ignores_the_signal", "trap '' TERM", "exec /bin/sleep 25"}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// The program's end: the receiver of the dialog's answer is given up, and
// the end waits for the worker, bounded, as the app's exit does. A program
// that does not end on SIGTERM is killed within the grace, so that it never
// outlives the program, whose end would take the worker along before it
// could send the SIGKILL.
struct StubbornCase {
    const char* name;
    std::string script;  // after the program has said it has started
};

class StandInAtExit : public StandIn, public ::testing::WithParamInterface<StubbornCase> {};

// How late after the grace and slack the wait may return on a busy machine:
// the SIGKILL is sent after the grace, so only the wait itself is timed.
constexpr auto k_wait_margin = 1s;

TEST_P(StandInAtExit, AProgramThatOutstaysTheSignalIsKilledWithinTheGrace) {
    const fs::path started = bin_.path() / "started";
    make_program("zenity", "trap '' TERM\necho $$ > '" + started.string() + "'\n" + GetParam().script);
    ScopedEnv path("PATH", bin_.path().string());

    auto dialog = make_save_dialog();
    auto [sender, receiver] = OneShot<SaveDialogResult>::make();
    std::thread worker([dialog, s = std::move(sender)]() mutable { s.send(dialog->ask("a.txt", s.cancellation())); });
    const auto deadline = std::chrono::steady_clock::now() + k_patience;
    while (read_file(started).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    const std::string pid_text = read_file(started);
    ASSERT_FALSE(pid_text.empty()) << "the stand-in did not start";
    const pid_t pid = std::stoi(pid_text);

    const auto start = std::chrono::steady_clock::now();
    const bool gone = receiver.give_up_and_wait(k_save_dialog_kill_grace + k_save_dialog_end_slack + k_wait_margin);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (!gone) ::kill(pid, SIGKILL);  // leave nothing behind
    worker.join();

    EXPECT_TRUE(gone) << "the worker had not ended when the program's end stops waiting";
    // The SIGTERM did not end it: only the SIGKILL after the grace did.
    EXPECT_GE(waited, k_save_dialog_kill_grace);
    // Reaped, not only killed: nothing of it is left once the wait is over.
    EXPECT_EQ(::kill(pid, 0), -1) << "the program is still there";
    EXPECT_EQ(errno, ESRCH);
}

INSTANTIATE_TEST_SUITE_P(Cases, StandInAtExit,
                         ::testing::Values(StubbornCase{"ignores_the_signal", "exec /bin/sleep 25"},
                                           // A handler that does not exit.
                                           StubbornCase{"handles_the_signal",
                                                        "trap 'echo nein' TERM\n"
                                                        "while :; do /bin/sleep 1; done"},
                                           // Stopped: SIGTERM waits until it goes on.
                                           StubbornCase{"is_stopped", "kill -STOP $$\nexec /bin/sleep 25"}),
                         [](const ::testing::TestParamInfo<StubbornCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fok
