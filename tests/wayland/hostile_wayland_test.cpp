// The Wayland probe and reader against a hostile or broken desktop: a native
// client of our own floods the compositor with titles or short-lived
// windows, and a proxy of our own between us and the compositor cuts the
// connections once, as a compositor does to a client it gave up on. Runs in
// a compositor of its own (scripts/with-sway around this test alone), since
// the floods load it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "support/scoped_env.h"
#include "wayland/flood_rounds.h"
#include "wayland_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::foot;
using test::is_flood_title;
using test::wait_until;

class HostileWayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
        ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::wayland)
            << DesktopSession().choice().fallback_note;
        // sway 1.7 draws every new title into the title bar, which alone
        // holds a long-title flood well below the rates a faster compositor
        // reaches: the flooding window's bar shows a word instead.
        ASSERT_EQ(test::run({"swaymsg", "-q", "for_window [app_id=\"fok-flood\"] title_format flood"}), 0);
    }

    // Opens a foot window titled `title`; true when the probe answers it
    // within 2 s of the compositor having the window.
    static bool taken_within_2s(ForegroundProbe& probe, Child& window, const std::string& title) {
        if (!window.started() || !wait_until([&] { return test::has_window(title); }, 15000ms)) return false;
        return wait_until([&] { return probe.foreground_window_title() == title; }, 2000ms);
    }
};

// Each flood runs 6-12 s against a probe read as the frame loop reads it.
// Afterwards the probe is as good as new: a new window is taken within 2 s,
// and it never had to connect again.
TEST_F(HostileWayland, AfterAFloodANewWindowIsTakenWithinTwoSeconds) {
    int round = 0;
    for (const test::Flood& flood : test::hostile_floods(FOK_WAYLAND_FLOOD, 12)) {
        SCOPED_TRACE(flood.name);
        auto probe = make_foreground_probe();
        {
            test::LoopReader reader(*probe);
            test::expect_flood_ran(reader, flood);
        }
        if (HasFatalFailure()) return;

        const std::string title = "Nach der Flut " + std::to_string(++round);
        Child window(foot(title));
        EXPECT_TRUE(taken_within_2s(*probe, window, title))
            << "answered " << probe->foreground_window_title().value_or("none");
        EXPECT_EQ(probe->take_note(), "") << "the probe lost its connection in the flood";
    }
}

// 100 title changes a second for 10 s: every reading is one of the titles,
// never none, and the readings move on with the flood.
TEST_F(HostileWayland, ABusyWindowIsNeverLostWhileItChangesItsTitle) {
    auto probe = make_foreground_probe();
    Child flood({FOK_WAYLAND_FLOOD, "titles", "200", "100", "10"});
    ASSERT_TRUE(flood.started());
    ASSERT_TRUE(wait_until([&] { return is_flood_title(probe->foreground_window_title()); }, 10000ms));
    // The window closes as the flood ends: the readings stop well before.
    const auto until = std::chrono::steady_clock::now() + 8s;
    std::vector<std::string> seen;
    for (int reading = 0; std::chrono::steady_clock::now() < until; ++reading) {
        const std::optional<std::string> title = probe->foreground_window_title();
        ASSERT_TRUE(is_flood_title(title)) << "reading " << reading << " answered " << title.value_or("none");
        if (seen.empty() || seen.back() != *title) seen.push_back(*title);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(flood.wait(), 0);
    EXPECT_GE(seen.size(), 20u) << "the answer did not follow the title";
}

// A proxy between us and the compositor cuts every connection once: the
// probe and the reader connect again through it on their own, the probe's
// answer is none only for the gap and it says so exactly once; the reader
// sees input again.
TEST_F(HostileWayland, ACutConnectionIsMadeAnewAndSaidOnce) {
    // The window talks to the compositor directly, so only we are cut.
    Child window(foot("Über den Schnitt"));
    ASSERT_TRUE(wait_until([&] { return test::has_window("Über den Schnitt"); }, 15000ms));

    Child proxy({FOK_WAYLAND_CUT_PROXY, "fok-cut"});
    ASSERT_TRUE(proxy.started());
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/fok-cut";
    ASSERT_TRUE(wait_until([&] { return access(socket.c_str(), F_OK) == 0; }));
    test::ScopedEnv through_proxy("WAYLAND_DISPLAY", "fok-cut");
    auto probe = make_foreground_probe();
    auto reader = make_input_reader();
    ASSERT_NE(probe, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Über den Schnitt"; }));
    EXPECT_EQ(probe->take_note(), "");

    ASSERT_EQ(kill(proxy.pid(), SIGUSR1), 0);
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == std::nullopt; }, 2000ms))
        << "the cut never reached the probe";
    const auto cut_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Über den Schnitt"; }, 5000ms))
        << "the probe did not connect again";
    const auto gap = std::chrono::steady_clock::now() - cut_at;
    std::printf("titles unreadable for %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()));
    EXPECT_LT(gap, 2s);
    const std::string note = probe->take_note();
    EXPECT_NE(note.find("Unbekanntes Fenster"), std::string::npos) << note;
    EXPECT_EQ(probe->take_note(), "") << "said twice";

    // The reader's connection went too; input counts again once it is back.
    const auto settled = [&] {
        const MouseState first = reader->read_mouse();
        return reader->read_mouse() == first;
    };
    ASSERT_TRUE(wait_until(settled, 10000ms));
    const MouseState idle = reader->read_mouse();
    ASSERT_EQ(test::run({"wtype", "-k", "space"}), 0);
    EXPECT_TRUE(wait_until([&] { return reader->read_mouse() != idle; }, 5000ms)) << "the reader did not connect again";
}

}  // namespace
}  // namespace fok
