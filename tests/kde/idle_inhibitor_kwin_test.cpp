// The input reader of a KDE Plasma session (the compositor's idle
// notification) against a real headless KWin (scripts/with-kwin, with
// FOK_KWIN_FAKE_INPUT=1) while a window of ours holds an idle inhibitor on its
// visible surface, as a playing video does, with real pointer input through
// KWin's fake input into another window.
// KWin 5.27 and 6.3 offer only notifications that an inhibitor stops (KDE's
// idle protocol, ext_idle_notifier_v1 version 1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "kwin_test_support.h"
#include "platform/desktop_backend.h"
#include "platform/input.h"
#include "platform/linux/linux_backends.h"
#include "wayland/idle_inhibitor_checks.h"

namespace fok {
namespace {

using namespace std::chrono_literals;

// KWin hands its fake input only to clients of its own user, so a root test
// runs the helper as the user scripts/with-kwin names.
bool fake_motion() {
    std::vector<std::string> command;
    const char* user = std::getenv("FOK_KWIN_USER");
    if (::geteuid() == 0 && user != nullptr && *user != '\0' && std::string(user) != "root") {
        command = {"setpriv", std::string("--reuid=") + user, std::string("--regid=") + user, "--init-groups", "--"};
    }
    command.insert(command.end(), {FOK_FAKE_INPUT, "3", "0"});
    return test::run(command) == 0;
}

class IdleInhibitorKwin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no KWin; run under scripts/with-kwin";
        ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::kde) << DesktopSession().choice().fallback_note;
        ASSERT_TRUE(fake_motion()) << "no fake input; run with FOK_KWIN_FAKE_INPUT=1";
        reader = DesktopSession().make_input_reader();
        ASSERT_NE(reader, nullptr);
        probe = kde::make_foreground_probe();
        ASSERT_NE(probe, nullptr);
        test::use_wayland_reader(desk, reader.get(), "KWin's");
        desk.input = fake_motion;
        desk.open_in_front = [this](const std::string& title) {
            if (windows.count(title) == 0) windows[title] = std::make_unique<test::Child>(test::window(title));
            return test::wait_until(
                [&] {
                    bus.activate(title);
                    return test::wait_until([&] { return probe->foreground_window_title() == title; }, 500ms);
                },
                10000ms);
        };
    }

    test::SessionBus bus;
    std::unique_ptr<InputReader> reader;
    std::unique_ptr<ForegroundProbe> probe;
    std::map<std::string, std::unique_ptr<test::Child>> windows;
    test::InhibitorDesk desk;
};

TEST_F(IdleInhibitorKwin, AVideoStartedWhileActivePausesAfterTheLimitWhereKwinAllows) {
    test::InhibitorChecks(desk).video_started_while_active();
}

TEST_F(IdleInhibitorKwin, InputInAnotherWindowWhileAVideoPlaysCounts) {
    test::InhibitorChecks(desk).input_elsewhere_while_video_plays();
}

}  // namespace
}  // namespace fok
