// The real URL opener against a real child: a small program of ours in the
// opener program's place tells what it got (its signal settings from
// /proc/self/status, its descriptors, its arguments), and nothing of the child is left once
// it has ended.
#include "shell/url_opener_program.h"
#include "support/scoped_env.h"
#include "support/temp_cwd.h"
#include "support/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fok {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a shell may take to start and write a line.
constexpr auto k_child_time = 10s;

// The opener program's stand-in; it reports into the folder named by
// FOK_REPORT_DIR in its environment.
const std::vector<std::string> k_reporting_child{FOK_SIGNAL_REPORT};

// "SigIgn" -> its mask, from /proc/<pid>/status lines.
std::map<std::string, unsigned long long> signal_masks(const std::string& status) {
    std::map<std::string, unsigned long long> out;
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        out[line.substr(0, colon)] = std::stoull(line.substr(colon + 1), nullptr, 16);
    }
    return out;
}

unsigned long long bit(int sig) {
    return 1ull << (sig - 1);
}

// The descriptor numbers the child listed, one per line.
std::vector<int> descriptors(const std::string& listing) {
    std::vector<int> out;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) out.push_back(std::stoi(line));
    std::sort(out.begin(), out.end());
    return out;
}

// A descriptor of ours without close-on-exec, as a library may open one.
class LeakyDescriptor {
public:
    LeakyDescriptor() : fd_(::open("/dev/null", O_RDONLY)) {}
    ~LeakyDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    LeakyDescriptor(const LeakyDescriptor&) = delete;
    LeakyDescriptor& operator=(const LeakyDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// What the program does to itself: SIGPIPE ignored, and a thread with
// signals blocked (as a reader thread may have them), for the test's life.
class WatcherSignals {
public:
    WatcherSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &old_pipe_);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, &old_mask_);
    }
    ~WatcherSignals() {
        pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
        sigaction(SIGPIPE, &old_pipe_, nullptr);
    }
    WatcherSignals(const WatcherSignals&) = delete;
    WatcherSignals& operator=(const WatcherSignals&) = delete;

private:
    struct sigaction old_pipe_ {};
    sigset_t old_mask_{};
};

// True once this process has no child left, exited or not: a zombie counts.
bool no_child_left() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

std::string wait_for_report(const fs::path& dir) {
    test::wait_until([&] { return fs::exists(dir / "status"); }, k_child_time);
    return test::read_text(dir / "status");
}

// The stand-in started plainly, with nothing reset, reporting into `dir`.
void spawn_plainly(const fs::path& dir) {
    const test::ScopedEnv report_dir("FOK_REPORT_DIR", dir.string());
    std::vector<std::string> args = k_reporting_child;
    args.push_back("x");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    waitpid(pid, nullptr, 0);
}

TEST(ProgramUrlOpener, TheChildStartsWithEverySignalAtItsDefaultAndNothingBlocked) {
    const fs::path dir = test::make_temp_dir();
    const WatcherSignals watcher;

    // The same child started plainly shows what it would inherit: the
    // check below can see an ignored SIGPIPE and blocked signals. (Older
    // glibc also leaves its own two signals ignored in such a child; 2.41
    // no longer does, so that part is no control.)
    {
        const fs::path plain_dir = dir / "plain";
        fs::create_directory(plain_dir);
        ASSERT_NO_FATAL_FAILURE(spawn_plainly(plain_dir));
        const auto masks = signal_masks(test::read_text(plain_dir / "status"));
        ASSERT_TRUE(masks.count("SigIgn") && masks.count("SigBlk"));
        EXPECT_NE(masks.at("SigIgn") & bit(SIGPIPE), 0u);
        EXPECT_NE(masks.at("SigBlk") & bit(SIGUSR1), 0u);
    }

    const test::ScopedEnv report_dir("FOK_REPORT_DIR", dir.string());
    ProgramUrlOpener opener(k_reporting_child);
    opener.open_url("https://fokulator.example");
    const std::string status = wait_for_report(dir);
    ASSERT_FALSE(status.empty()) << "the child wrote nothing within the time";
    const auto masks = signal_masks(status);
    ASSERT_TRUE(masks.count("SigIgn") && masks.count("SigBlk")) << status;
    // Every signal, the library's own among them.
    EXPECT_EQ(masks.at("SigIgn"), 0u) << status;
    EXPECT_EQ(masks.at("SigBlk"), 0u) << status;
}

TEST(ProgramUrlOpener, NoDescriptorOfOursButTheStandardStreamsReachesTheChild) {
    const fs::path dir = test::make_temp_dir();
    const LeakyDescriptor leaky;
    ASSERT_GE(leaky.get(), 3);

    // Started plainly, the child has it: the check below can see it.
    {
        const fs::path plain_dir = dir / "plain";
        fs::create_directory(plain_dir);
        ASSERT_NO_FATAL_FAILURE(spawn_plainly(plain_dir));
        const std::vector<int> fds = descriptors(test::read_text(plain_dir / "descriptors"));
        EXPECT_NE(std::find(fds.begin(), fds.end(), leaky.get()), fds.end());
    }

    const test::ScopedEnv report_dir("FOK_REPORT_DIR", dir.string());
    ProgramUrlOpener opener(k_reporting_child);
    opener.open_url("https://fokulator.example");
    ASSERT_FALSE(wait_for_report(dir).empty()) << "the child wrote nothing within the time";
    const std::string listing = test::read_text(dir / "descriptors");
    EXPECT_EQ(descriptors(listing), (std::vector<int>{0, 1, 2})) << listing;
}

TEST(ProgramUrlOpener, TheUrlIsOneArgumentThatNoShellReads) {
    const fs::path dir = test::make_temp_dir();
    const std::string url = "https://fokulator.example/a b;c'd\"e$(touch " + (dir / "pwned").string() + ")`f`&g|h";
    const test::ScopedEnv report_dir("FOK_REPORT_DIR", dir.string());
    ProgramUrlOpener opener(k_reporting_child);
    opener.open_url(url);
    ASSERT_FALSE(wait_for_report(dir).empty()) << "the child wrote nothing within the time";
    EXPECT_EQ(test::read_text(dir / "arguments"), url + "\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(ProgramUrlOpener, NoChildIsLeftOnceItHasEnded) {
    // The children of the tests before are reaped on threads of their own.
    ASSERT_TRUE(test::wait_until(no_child_left, k_child_time)) << "another test left a child";
    const fs::path dir = test::make_temp_dir();
    const test::ScopedEnv report_dir("FOK_REPORT_DIR", dir.string());
    ProgramUrlOpener opener(k_reporting_child);
    for (int i = 0; i < 3; ++i) opener.open_url("https://fokulator.example/" + std::to_string(i));
    ASSERT_FALSE(wait_for_report(dir).empty());
    EXPECT_TRUE(test::wait_until(no_child_left, k_child_time)) << "a child of the opener is left as a zombie";
}

TEST(ProgramUrlOpener, AProgramThatCannotStartChangesNothing) {
    const fs::path dir = test::make_temp_dir();
    ProgramUrlOpener missing({(dir / "kein-oeffner").string()});
    missing.open_url("https://fokulator.example");
    ProgramUrlOpener nothing({});
    nothing.open_url("https://fokulator.example");
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(test::wait_until(no_child_left, k_child_time));
}

}  // namespace
}  // namespace fok
