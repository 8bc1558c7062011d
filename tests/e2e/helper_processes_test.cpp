// The real program on a real X desktop (scripts/with-xvfb) in a session
// without a bus: after it has ended, no process it started is left. Such
// helpers (dbus-launch and its dbus-daemon above all) leave the program's
// process tree at once, so they are found by what they cannot shed: the
// session the program leads and an environment variable only the program
// was given.
#include "e2e/desktop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;

struct Process {
    pid_t pid = 0;
    std::string command;
    char state = '?';
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every process of session `session`, or whose environment holds `mark`
// ("NAME=value", whole), except the test itself.
std::vector<Process> processes_of(pid_t session, const std::string& mark) {
    std::vector<Process> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid()) continue;
        // pid (comm) state ppid pgrp session ...: comm may hold blanks and
        // parentheses, so the fields are counted after its last ')'.
        const std::string stat = slurp(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = '?';
        long ppid = 0;
        long group = 0;
        long sid = 0;
        fields >> state >> ppid >> group >> sid;
        const std::string nul(1, '\0');
        const bool marked = (nul + slurp(entry.path() / "environ")).find(nul + mark + nul) != std::string::npos;
        if (sid != session && !marked) continue;
        std::string command = slurp(entry.path() / "cmdline");
        for (char& c : command) {
            if (c == '\0') c = ' ';
        }
        if (command.empty()) command = stat.substr(0, close + 1);
        out.push_back({pid, command, state});
    }
    return out;
}

std::string describe(const std::vector<Process>& processes) {
    std::string out;
    for (const auto& p : processes) out += std::to_string(p.pid) + " (" + p.state + ") " + p.command + "\n";
    return out;
}

TEST(HelperProcesses, NoneIsLeftAfterARunWithoutASessionBus) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
    // Without dbus-launch (Debian's dbus-x11) nothing could be started and
    // the test would prove nothing.
    ASSERT_EQ(run_tool({"sh", "-c", "command -v dbus-launch"}).status, 0) << "dbus-launch is missing";

    TempDir dir;
    TempDir runtime;  // a runtime folder without a bus in it
    const std::string mark = "FOK_TEST_RUN=" + std::to_string(::getpid()) + "-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::optional<ProgramProcess> program;
    {
        const ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        const ScopedEnv no_runtime_bus("XDG_RUNTIME_DIR", runtime.path().string());
        const ScopedEnv marked("FOK_TEST_RUN", mark.substr(mark.find('=') + 1));
        // setsid execs the program in place as the leader of a new session,
        // so its session number is its PID.
        program.emplace(program_path(), dir.path(), std::vector<std::string>{}, true,
                        std::vector<std::string>{"setsid"});
    }
    const pid_t pid = program->pid();
    ASSERT_FALSE(wait_for_window_of(pid, "^Fokulator$").empty()) << program->stderr_text();
    std::this_thread::sleep_for(1s);

    // While it runs, the search finds the program itself.
    const std::vector<Process> running = processes_of(pid, mark);
    ASSERT_FALSE(running.empty()) << "the search does not see the program";
    bool saw_program = false;
    for (const auto& p : running) saw_program = saw_program || p.pid == pid;
    EXPECT_TRUE(saw_program) << describe(running);

    ::kill(pid, SIGTERM);
    ASSERT_EQ(program->wait_exit(20s), std::optional<int>(0)) << program->stderr_text();
    // A helper that ends by itself once its parent is gone may take a moment.
    std::vector<Process> left;
    for (int i = 0; i < 20; ++i) {
        left = processes_of(pid, mark);
        if (left.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(left.empty()) << "left behind:\n" << describe(left);
    // What the run left is ended here, by PID, so that the test leaves
    // nothing running either.
    for (const auto& p : left) ::kill(p.pid, SIGTERM);
    std::this_thread::sleep_for(1s);
    for (const auto& p : left) ::kill(p.pid, SIGKILL);
}

}  // namespace
}  // namespace fok::e2e
