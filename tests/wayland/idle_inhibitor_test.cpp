// The real Wayland input reader against a real compositor (headless sway,
// started by scripts/with-sway) while a window of ours holds an idle
// inhibitor on its visible surface, as a playing video does, with real input
// from a virtual keyboard (wtype) into a foot window.
// Where the compositor offers the input notification that ignores
// inhibitors (ext_idle_notifier_v1 version 2), the reader follows input
// alone; sway 1.7 and 1.10 offer only notifications that an inhibitor stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "idle_inhibitor_checks.h"
#include "platform/desktop_backend.h"
#include "platform/input.h"
#include "platform/linux/linux_backends.h"
#include "wayland_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;

class IdleInhibitor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
        ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::wayland)
            << DesktopSession().choice().fallback_note;
        reader = make_input_reader();
        ASSERT_NE(reader, nullptr);
        test::use_wayland_reader(desk, reader.get(), "compositor's");
        desk.input = [] { return test::run({"wtype", "-k", "space"}) == 0; };
        desk.open_in_front = [this](const std::string& title) {
            if (!test::has_window(title)) {
                windows.push_back(std::make_unique<test::Child>(test::foot(title)));
                if (!test::wait_until([&] { return test::has_window(title); }, 10000ms)) return false;
            }
            return test::focus_title(title);
        };
    }

    std::unique_ptr<InputReader> reader;
    std::vector<std::unique_ptr<test::Child>> windows;
    test::InhibitorDesk desk;
};

TEST_F(IdleInhibitor, AVideoStartedWhileActivePausesAfterTheLimitWhereTheCompositorAllows) {
    test::InhibitorChecks(desk).video_started_while_active();
}

TEST_F(IdleInhibitor, TypingInAnotherWindowWhileAVideoPlaysCounts) {
    test::InhibitorChecks(desk).input_elsewhere_while_video_plays();
}

}  // namespace
}  // namespace fok
