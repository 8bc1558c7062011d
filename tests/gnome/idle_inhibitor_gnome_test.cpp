// The GNOME input reader (Mutter's idle monitor) against a real headless
// GNOME Shell (scripts/with-gnome) while a window of ours holds an idle
// inhibitor on its visible surface, as a playing video does, with real
// input through Mutter's remote desktop API into a foot window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "gnome_test_support.h"
#include "platform/input.h"
#include "platform/linux/linux_backends.h"
#include "wayland/idle_inhibitor_checks.h"

namespace fok {
namespace {

using namespace std::chrono_literals;

// What the reader asks Mutter's idle watch for.
constexpr std::chrono::milliseconds k_idle_after{1000};

class IdleInhibitorGnome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
        reader = gnome::make_input_reader();
        ASSERT_NE(reader, nullptr);
        probe = gnome::make_foreground_probe();
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(input.started());
        desk.reader = reader.get();
        // Mutter's idle time counts input alone.
        desk.follows_input = true;
        desk.idle_after = k_idle_after;
        desk.slack = 4 * k_idle_after;
        desk.input = [this] { return input.move(3, 0); };
        desk.open_in_front = [this](const std::string& title) {
            if (windows.count(title) == 0) windows[title] = std::make_unique<test::Child>(test::foot(title));
            const auto in_front = [&] { return probe->foreground_window_title() == title; };
            if (test::wait_until(in_front, 10000ms)) return true;
            return input.alt_tab() && test::wait_until(in_front, 5000ms);
        };
    }

    std::unique_ptr<InputReader> reader;
    std::unique_ptr<ForegroundProbe> probe;
    test::RemoteInput input;
    std::map<std::string, std::unique_ptr<test::Child>> windows;
    test::InhibitorDesk desk;
};

TEST_F(IdleInhibitorGnome, AVideoStartedWhileActivePausesAfterTheLimit) {
    test::InhibitorChecks(desk).video_started_while_active();
}

TEST_F(IdleInhibitorGnome, InputInAnotherWindowWhileAVideoPlaysCounts) {
    test::InhibitorChecks(desk).input_elsewhere_while_video_plays();
}

}  // namespace
}  // namespace fok
