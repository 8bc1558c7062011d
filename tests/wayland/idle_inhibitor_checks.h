// The checks of an input reader while a window of ours holds an idle
// inhibitor on its visible surface (fok-idle-inhibitor), as a playing video
// does, shared by the desktops' tests: each brings its own real input and
// its own way to open and focus a window.
// A reader that follows input alone pauses while the video plays without
// input and sees every input while it plays. Where the desktop tells input
// from none only through notifications that an inhibitor stops, the reader
// counts the user as active while the inhibitor holds; it must never stay
// idle then.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/linux/linux_backends.h"
#include "platform/wayland/wayland_connection.h"
#include "wayland/wayland_test_support.h"

namespace fok::test {

// The window that holds the inhibitor, started and waited for until the
// compositor has its inhibitor.
class Inhibitor {
public:
    explicit Inhibitor(const std::string& title)
        : ready_(unused(::testing::TempDir() + "fok-inhibitor-ready")), child_({FOK_IDLE_INHIBITOR, title, ready_}) {}
    ~Inhibitor() { std::remove(ready_.c_str()); }

    bool holds() {
        using namespace std::chrono_literals;
        return child_.started() &&
               wait_until([&] { return std::ifstream(ready_).good() || !child_.running(); }, 10000ms) &&
               child_.running();
    }
    bool running() { return child_.running(); }
    void stop() { child_.stop(); }

private:
    static std::string unused(std::string path) {
        std::remove(path.c_str());
        return path;
    }
    std::string ready_;
    Child child_;
};

struct InhibitorDesk {
    InputReader* reader = nullptr;
    // Whether the reader follows input alone, whatever inhibitors say.
    bool follows_input = false;
    // The reader says idle this long after the last input.
    std::chrono::milliseconds idle_after{};
    // How long the desktop may take beyond that to say so, on a busy machine.
    std::chrono::milliseconds slack{};
    // At most this long after an inhibitor came, an inhibitor-bound reader
    // counts the user as active.
    std::chrono::milliseconds inhibitor_seen_within{};
    // One real input through the desktop; true once it is sent.
    std::function<bool()> input;
    // Opens a window titled so (not the inhibitor's) and brings it to the
    // front, where the input goes; true once it is there.
    std::function<bool(const std::string&)> open_in_front;
};

// The part of a desk that comes from the Wayland input reader (on sway and
// on KWin alike): its timings, and whether the compositor's idle
// notification ignores inhibitors (said on stdout, naming `compositor`).
inline void use_wayland_reader(InhibitorDesk& desk, InputReader* reader, const char* compositor) {
    const wayland::Connection connection;
    const wayland::Global* notifier = connection.find("ext_idle_notifier_v1");
    desk.reader = reader;
    desk.follows_input = notifier != nullptr && notifier->version >= 2;
    std::printf("%s idle notification %s inhibitors\n", compositor, desk.follows_input ? "ignores" : "obeys");
    desk.idle_after = wayland::k_idle_after;
    desk.slack = 4 * wayland::k_idle_after;
    // The canary's verdict comes at the first reading after its time, from
    // the second canary made after the inhibitor.
    desk.inhibitor_seen_within = 2 * wayland::k_canary_verdict;
}

class InhibitorChecks {
public:
    explicit InhibitorChecks(InhibitorDesk desk) : d_(std::move(desk)) {}

    // Whether the compositor takes idle inhibitors from Wayland clients at
    // all (GNOME Shell 43 does not: its programs ask the session manager).
    static bool compositor_takes_inhibitors() {
        const wayland::Connection connection;
        return connection.find("zwp_idle_inhibit_manager_v1") != nullptr;
    }

    // (a) A video started while the user is active, then no input.
    void video_started_while_active() {
        if (!compositor_takes_inhibitors()) GTEST_SKIP() << "the compositor offers no zwp_idle_inhibit_manager_v1";
        ASSERT_TRUE(settles());
        ASSERT_TRUE(d_.input());
        ASSERT_TRUE(wakes()) << "the input was not seen";
        Inhibitor video("fok-video");
        ASSERT_TRUE(video.holds());
        if (d_.follows_input) {
            const auto started = std::chrono::steady_clock::now();
            EXPECT_TRUE(settles()) << "the inhibitor kept the user active";
            EXPECT_GE(std::chrono::steady_clock::now() - started + d_.slack, d_.idle_after);
            EXPECT_TRUE(stays(true, 3 * d_.idle_after)) << "no input, yet the readings changed";
        } else {
            // What remains where the desktop knows nothing better: while the
            // inhibitor holds, the user counts as active.
            std::cout << "[ limit ] this desktop's idle notification obeys inhibitors: the video counts as "
                         "activity until it stops\n";
            EXPECT_TRUE(stays(false, 3 * d_.idle_after));
        }
        ASSERT_TRUE(video.running());
        video.stop();
        EXPECT_TRUE(settles()) << "still active after the inhibitor went";
    }

    // (b) A video started after the user went idle (counting paused), and
    // input into another window while it plays.
    void input_elsewhere_while_video_plays() {
        if (!compositor_takes_inhibitors()) GTEST_SKIP() << "the compositor offers no zwp_idle_inhibit_manager_v1";
        ASSERT_TRUE(d_.open_in_front("fok-typing"));
        ASSERT_TRUE(settles());
        Inhibitor video("fok-video");
        ASSERT_TRUE(video.holds());
        ASSERT_TRUE(d_.open_in_front("fok-typing"));
        if (d_.follows_input) {
            ASSERT_TRUE(settles());
            EXPECT_TRUE(stays(true, 2 * d_.idle_after)) << "the inhibitor alone made the readings change";
        } else {
            // The desktop's notification stays as it was when the inhibitor
            // came; the reader must not keep the pause.
            EXPECT_TRUE(wait_until([&] { return !idle_now(); }, d_.inhibitor_seen_within + d_.slack))
                << "a pause kept by an inhibitor";
        }
        if (!d_.follows_input) {
            // While the inhibitor holds, this desktop's notifications tell
            // input from none no more, and the reader counts the user as
            // active either way: no single input can be seen for itself, so
            // what is checked is that counting goes on while the user types.
            for (int input = 0; input < 3; ++input) {
                ASSERT_TRUE(d_.input());
                EXPECT_TRUE(stays(false, d_.idle_after)) << "input " << input;
            }
            ASSERT_TRUE(video.running());
            return;
        }
        // Each input after the reader has gone idle again, so that each is
        // seen for itself.
        for (int input = 0; input < 3; ++input) {
            ASSERT_TRUE(settles()) << "input " << input;
            const MouseState before = d_.reader->read_mouse();
            ASSERT_TRUE(d_.input());
            EXPECT_TRUE(wait_until([&] { return d_.reader->read_mouse() != before; }, d_.idle_after + d_.slack))
                << "input " << input;
        }
        ASSERT_TRUE(video.running());
    }

private:
    // Two readings in a row that are equal: while the user counts as active,
    // each reading differs from the one before.
    bool idle_now() {
        const MouseState first = d_.reader->read_mouse();
        return d_.reader->read_mouse() == first;
    }
    bool settles() {
        return wait_until([&] { return idle_now(); }, d_.idle_after + d_.slack);
    }
    bool wakes() {
        return wait_until([&] { return !idle_now(); }, d_.idle_after + d_.slack);
    }
    // Whether every pair of readings over `span` agrees with `idle`.
    bool stays(bool idle, std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            if (idle_now() != idle) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    InhibitorDesk d_;
};

}  // namespace fok::test
