// Helpers for the tests against a real compositor (headless sway, started by
// scripts/with-sway): helper programs by argument vector, windows of foot
// with a given title (and one they change to on a trigger), ended by their
// PID, and bounded waiting.
#pragma once

#include <gtest/gtest.h>

#include "support/wait.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fok::test {

// A child program, started with an argument vector from PATH; ended (TERM,
// then KILL) and reaped by its PID when the object goes.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // True while the program has not exited (reaps it once it has).
    bool running() {
        if (pid_ <= 0 || exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
        }
        return !exited_;
    }

    // Waits for the exit; the exit code, -1 when it did not exit normally.
    int wait() {
        if (pid_ <= 0) return -1;
        if (!exited_) {
            waitpid(pid_, &status_, 0);
            exited_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    void stop() {
        if (!running()) return;
        kill(pid_, SIGTERM);
        if (!wait_until([&] { return !running(); }, std::chrono::milliseconds(3000))) {
            kill(pid_, SIGKILL);
            wait();
        }
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// Runs a helper program to its end; its exit code, -1 when it failed.
inline int run(std::vector<std::string> args) {
    Child child(std::move(args));
    return child.started() ? child.wait() : -1;
}

// A foot terminal titled `title`, running `command` (by default one that
// just waits).
// An empty title is cleared by the terminal's shell (OSC 2): foot 1.21
// (Debian 13) refuses an empty --title and shows "foot" instead.
inline std::vector<std::string> foot(const std::string& title, std::vector<std::string> command = {"sleep", "600"}) {
    std::vector<std::string> args{"foot", "--title", title};
    if (title.empty()) args = {"foot", "--title", "untitled", "sh", "-c", "printf '\\033]2;\\007'; exec \"$@\"", "sh"};
    args.insert(args.end(), command.begin(), command.end());
    return args;
}

// A file whose appearance tells a test window to change its title, and the
// file by which the window says it has done so (KDE's test window: once KWin
// has the new title; retitled_foot: once its shell has written it).
class Trigger {
public:
    explicit Trigger(const std::string& name) : path_(::testing::TempDir() + name) { clear(); }
    ~Trigger() { clear(); }
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;
    const std::string& path() const { return path_; }
    void pull() const { std::ofstream{path_}.flush(); }
    bool taken() const { return std::ifstream(path_ + ".done").good(); }

private:
    void clear() const {
        std::remove(path_.c_str());
        std::remove((path_ + ".done").c_str());
    }
    std::string path_;
};

// A foot window whose shell sets the title `later` (OSC 2) once `trigger`
// exists, so the first title is seen for certain. (Typed input is no good
// trigger: a virtual keyboard's first keys can arrive before foot has made
// its keyboard object for the new device.)
inline std::vector<std::string> retitled_foot(const std::string& title, const std::string& later,
                                              const std::string& trigger) {
    return foot(title, {"sh", "-c",
                        "while [ ! -e \"$0\" ]; do sleep 0.05; done; printf '\\033]2;%s\\007' \"$1\"; "
                        ": >\"$0.done\"; sleep 600",
                        trigger, later});
}

#ifdef FOK_VIRTUAL_POINTER
// Moves the compositor's pointer `moves` times, `interval_ms` apart.
inline std::vector<std::string> move_pointer(int moves, int interval_ms) {
    return {FOK_VIRTUAL_POINTER, std::to_string(moves), std::to_string(interval_ms)};
}
#endif

// Whether the compositor has a window titled exactly `title` (no regular
// expression characters in it).
inline bool has_window(const std::string& title) {
    return run({"swaymsg", "-q", "[title=\"^" + title + "$\"] nop"}) == 0;
}

// Focus through the compositor, as a user's click or key binding does.
// (No regular expression characters in `title` either.)
inline bool focus_title(const std::string& title) {
    return run({"swaymsg", "-q", "[title=\"^" + title + "$\"] focus"}) == 0;
}

}  // namespace fok::test
