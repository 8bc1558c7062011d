// The real Wayland input reader against a real compositor (headless sway,
// started by scripts/with-sway) while a window of ours holds an idle
// inhibitor on its visible surface, as a playing video does, with real input
// from a virtual keyboard (wtype) into another window.
// Where the compositor offers the input notification that ignores
// inhibitors (ext_idle_notifier_v1 version 2: sway 1.10), the reader follows
// input alone. Where it offers only notifications that an inhibitor stops
// (sway 1.7), the reader cannot tell input from none while the inhibitor
// holds and counts the user as active; it must never stay idle then.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/desktop_backend.h"
#include "platform/input.h"
#include "platform/linux/linux_backends.h"
#include "platform/wayland/wayland_connection.h"
#include "wayland_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::wait_until;
using wayland::k_canary_verdict;
using wayland::k_idle_after;

// How long the compositor may take beyond its timeout to say so, on a busy
// machine.
constexpr auto k_slack = 4 * k_idle_after;

// The window that holds the inhibitor, started and waited for until the
// compositor has its inhibitor.
class Inhibitor {
public:
    explicit Inhibitor(const std::string& title)
        : ready_(unused(::testing::TempDir() + "fok-inhibitor-ready")), child_({FOK_IDLE_INHIBITOR, title, ready_}) {}
    ~Inhibitor() { std::remove(ready_.c_str()); }

    bool holds() {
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

class IdleInhibitor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
        ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::wayland)
            << DesktopSession().choice().fallback_note;
        const wayland::Connection connection;
        const wayland::Global* notifier = connection.find("ext_idle_notifier_v1");
        follows_input = notifier != nullptr && notifier->version >= 2;
        std::printf("compositor's idle notification %s inhibitors\n", follows_input ? "ignores" : "obeys");
        reader = make_input_reader();
        ASSERT_NE(reader, nullptr);
    }

    // Two readings in a row that are equal: while the user counts as active,
    // each reading differs from the one before.
    bool idle_now() {
        const MouseState first = reader->read_mouse();
        return reader->read_mouse() == first;
    }
    bool settles() { return wait_until([&] { return idle_now(); }, k_idle_after + k_slack); }
    bool wakes() { return wait_until([&] { return !idle_now(); }, k_idle_after + k_slack); }
    // Whether every pair of readings over `span` agrees with `idle`.
    bool stays(bool idle, std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            if (idle_now() != idle) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    bool follows_input = false;
    std::unique_ptr<InputReader> reader;
};

TEST_F(IdleInhibitor, AVideoStartedWhileActivePausesAfterTheLimitWhereTheCompositorAllows) {
    ASSERT_TRUE(settles());
    ASSERT_EQ(test::run({"wtype", "-k", "space"}), 0);
    ASSERT_TRUE(wakes()) << "the key was not seen";
    Inhibitor video("fok-video");
    ASSERT_TRUE(video.holds());
    if (follows_input) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(settles()) << "the inhibitor kept the user active";
        EXPECT_GE(std::chrono::steady_clock::now() - started + k_slack, k_idle_after);
        EXPECT_TRUE(stays(true, 3 * k_idle_after)) << "no input, yet the readings changed";
    } else {
        // What remains where the compositor knows nothing better: while the
        // inhibitor holds, the user counts as active.
        EXPECT_TRUE(stays(false, 3 * k_idle_after));
    }
    ASSERT_TRUE(video.running());
    video.stop();
    EXPECT_TRUE(settles()) << "still active after the inhibitor went";
}

TEST_F(IdleInhibitor, TypingInAnotherWindowWhileAVideoPlaysCounts) {
    Child editor(test::foot("fok-typing"));
    ASSERT_TRUE(wait_until([] { return test::has_window("fok-typing"); }, 10000ms));
    ASSERT_TRUE(test::focus_title("fok-typing"));
    // The video starts after the user has gone idle (counting paused).
    ASSERT_TRUE(settles());
    Inhibitor video("fok-video");
    ASSERT_TRUE(video.holds());
    ASSERT_TRUE(test::focus_title("fok-typing"));
    if (follows_input) {
        ASSERT_TRUE(settles());
        EXPECT_TRUE(stays(true, 2 * k_idle_after)) << "the inhibitor alone made the readings change";
    } else {
        // The inhibitor came while the user was idle: the compositor's
        // notification stays as it was, and the reader must not keep it.
        EXPECT_TRUE(wait_until([&] { return !idle_now(); }, 2 * k_canary_verdict + k_slack))
            << "a pause kept by an inhibitor";
    }
    // Each key after the reader has gone idle again, so that each is seen
    // for itself.
    for (int key = 0; key < 3; ++key) {
        if (follows_input) {
            ASSERT_TRUE(settles()) << "key " << key;
        }
        const MouseState before = reader->read_mouse();
        ASSERT_EQ(test::run({"wtype", "-k", "space"}), 0);
        EXPECT_TRUE(wait_until([&] { return reader->read_mouse() != before; }, k_idle_after + k_slack))
            << "key " << key;
        if (!follows_input) {
            EXPECT_TRUE(stays(false, k_idle_after)) << "key " << key;
        }
    }
    ASSERT_TRUE(video.running());
}

}  // namespace
}  // namespace fok
