// The installed program on a real KWin (headless, from scripts/with-kwin
// started as Plasma starts it, with XWayland): its own window is an XWayland
// client as on a user's Plasma, the check box is ticked by a click, native
// Wayland windows are brought to the front by KWin scripts with a nudge of
// the pointer through KWin's fake input as the user's part, a stretch
// without input past the limit pauses the count until input comes again,
// and the report written at SIGTERM holds each window's time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_day.h"
#include "kwin_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using e2e::fs::path;

// Pointer input through org_kde_kwin_fake_input (kde_fake_input). KWin hands
// that interface only to clients of its own user, so a root test runs the
// helper as the user scripts/with-kwin names.
int fake_input(const std::vector<std::string>& args) {
    std::vector<std::string> command;
    const char* user = std::getenv("FOK_KWIN_USER");
    if (::geteuid() == 0 && user != nullptr && *user != '\0' && std::string(user) != "root") {
        command = {"setpriv", std::string("--reuid=") + user, std::string("--regid=") + user, "--init-groups", "--"};
    }
    command.push_back(FOK_FAKE_INPUT);
    command.insert(command.end(), args.begin(), args.end());
    return test::run(command);
}

TEST(ProgramOnKde, CountsNativeWindowsPausesWhileIdleAndWritesTheExitReport) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no KWin; run under scripts/with-kwin";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no XWayland; run with FOK_KWIN_XWAYLAND=1";
    const path program = e2e::installed_program_path();
    ASSERT_TRUE(!program.empty() && e2e::fs::exists(program)) << "no installed program: " << program;
    test::SessionBus bus;
    ASSERT_TRUE(bus);
    ASSERT_EQ(fake_input({"1", "0"}), 0) << "no fake input; run with FOK_KWIN_FAKE_INPUT=1";

    e2e::DesktopHands hands;
    // A new window takes the front once KWin has mapped it; nothing here
    // tells when, so its time is reckoned from the start.
    hands.open = [](const std::string& title) {
        const auto since = e2e::SteadyClock::now();
        auto window = std::make_shared<test::Child>(test::window(title));
        std::this_thread::sleep_for(1500ms);
        return e2e::DesktopHands::Opened{window, since};
    };
    // A user's click brings the window to the front and is input: the idle
    // time starts again with each switch.
    hands.switch_to = [&](const std::string& title) -> ::testing::AssertionResult {
        if (!bus.activate(title)) return ::testing::AssertionFailure() << "KWin did not activate " << title;
        if (fake_input({"2", "0"}) != 0) return ::testing::AssertionFailure() << "no fake input";
        return ::testing::AssertionSuccess();
    };
    hands.nudge = [] { return fake_input({"5", "0"}) == 0; };
    e2e::live_a_day_with_a_pause(program, hands);
}

}  // namespace
}  // namespace fok
