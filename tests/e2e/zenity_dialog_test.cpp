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

TEST_F(RealZenity, EscapeCancels) {
    OpenDialog open("20250101_Aktivität.txt");
    const std::string window = wait_for_window();
    ASSERT_FALSE(window.empty());
    key(window, {"Escape"});
    const std::optional<SaveDialogResult> r = open.result();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->kind, Kind::cancelled);
    EXPECT_EQ(r->path, "");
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
    EXPECT_EQ(r.path, "bitte zenity oder kdialog installieren");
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
    std::string path;  // picked: the path; failed: the reason
    const char* program = "zenity";
};

class StandInExit : public StandIn, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(StandInExit, MapsExitAndOutput) {
    const ExitCase& c = GetParam();
    make_program(c.program, c.body);
    const SaveDialogResult r = ask_with_path_only_bin();
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandInExit,
    ::testing::Values(
        ExitCase{"picked_one_newline_stripped", "printf '/a/b.txt\\n'", Kind::picked, "/a/b.txt"},
        ExitCase{"picked_without_newline", "printf '/a/b.txt'", Kind::picked, "/a/b.txt"},
        ExitCase{"only_one_newline_stripped", "printf '/a/b\\n\\n'", Kind::picked, "/a/b\n"},
        ExitCase{"picked_umlaut_path", "printf '/tmp/Übung Ä.txt\\n'", Kind::picked, "/tmp/Übung Ä.txt"},
        ExitCase{"exit_1_no_output_is_cancel", "exit 1", Kind::cancelled, ""},
        ExitCase{"exit_1_with_output_is_cancel", "echo /x.txt; exit 1", Kind::cancelled, ""},
        ExitCase{"kdialog_exit_1_is_cancel", "exit 1", Kind::cancelled, "", "kdialog"},
        ExitCase{"exit_0_no_output_failed", "exit 0", Kind::failed, "zenity, Exit-Code 0 ohne Dateinamen"},
        ExitCase{"exit_0_empty_line_failed", "echo", Kind::failed, "zenity, Exit-Code 0 ohne Dateinamen"},
        ExitCase{"exit_5_failed", "echo /x.txt; exit 5", Kind::failed, "zenity, Exit-Code 5"},
        ExitCase{"exit_255_failed", "exit 255", Kind::failed, "zenity, Exit-Code 255"},
        ExitCase{"kdialog_exit_5_failed", "exit 5", Kind::failed, "kdialog, Exit-Code 5", "kdialog"},
        ExitCase{"killed_by_itself_failed", "echo /x.txt; kill -9 $$", Kind::failed, "zenity, durch Signal 9 beendet"},
        ExitCase{"terminated_not_by_us_failed", "kill -TERM $$", Kind::failed, "zenity, durch Signal 15 beendet"},
        ExitCase{"stdin_is_empty", "if read -r line; then echo \"/got/$line\"; else echo /eof.txt; fi", Kind::picked,
                 "/eof.txt"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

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

// The second program sets its trap before it says it has started, and takes
// its sleeping child along when the trap runs.
INSTANTIATE_TEST_SUITE_P(Cases, StandInCancel,
                         ::testing::Values(CancelCase{"dies_of_the_signal", "", "exec /bin/sleep 25"},
                                           CancelCase{"answers_with_an_exit_code", "trap 'kill $!; exit 3' TERM",
                                                      "/bin/sleep 25 &\nwait"}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fok
