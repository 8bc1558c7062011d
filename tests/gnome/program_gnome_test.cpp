// The installed program on a real GNOME Shell (headless, from
// scripts/with-gnome with XWayland and the extension taken from the install
// prefix): its own window is an XWayland client as on a user's GNOME, the
// check box is ticked by a click, native foot windows are switched with
// Alt+Tab through Mutter's remote desktop input, a stretch without input
// past the limit pauses the count until input comes again, and the report
// written at SIGTERM holds each window's time.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "e2e/program_day.h"
#include "gnome_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using e2e::fs::path;

// What the extension tells about the focused window, as the program reads it.
std::optional<std::string> focused_title(test::TestBus& bus) {
    const auto reply =
        bus.call("org.gnome.Shell", "/org/fokulator/FocusedWindow", "org.fokulator.FocusedWindow", "GetTitle", nullptr);
    int has_title = 0;
    const char* title = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "bs", &has_title, &title) < 0 || !has_title) return std::nullopt;
    return std::string(title);
}

// The folder the shell loaded the extension from.
std::string extension_path(test::TestBus& bus) {
    const auto reply = bus.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
                                "s", test::k_extension_uuid);
    if (!reply || sd_bus_message_enter_container(reply.get(), 'a', "{sv}") <= 0) return "";
    std::string found;
    while (sd_bus_message_enter_container(reply.get(), 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* value = nullptr;
        if (sd_bus_message_read(reply.get(), "s", &key) > 0 && std::string(key) == "path" &&
            sd_bus_message_read(reply.get(), "v", "s", &value) > 0) {
            found = value;
        } else {
            sd_bus_message_skip(reply.get(), "v");
        }
        sd_bus_message_exit_container(reply.get());
    }
    return found;
}

TEST(ProgramOnGnome, CountsNativeWindowsPausesWhileIdleAndWritesTheExitReport) {
    ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no XWayland; run with FOK_GNOME_XWAYLAND=1";
    const path program = e2e::installed_program_path();
    ASSERT_TRUE(!program.empty() && e2e::fs::exists(program)) << "no installed program: " << program;
    test::TestBus bus;
    ASSERT_TRUE(bus);
    EXPECT_EQ(extension_path(bus),
              (program.parent_path().parent_path() / "share" / "gnome-shell" / "extensions" / test::k_extension_uuid)
                  .string())
        << "the shell runs an extension that is not the installed one";
    test::RemoteInput input;
    ASSERT_TRUE(input.started()) << "no remote desktop session";

    const auto shows = [&](const std::string& title) {
        return test::wait_until([&] { return focused_title(bus) == title; }, 10000ms);
    };
    e2e::DesktopHands hands;
    hands.open = [&](const std::string& title) {
        auto window = std::make_shared<test::Child>(test::foot(title));
        if (!shows(title)) return e2e::DesktopHands::Opened{};
        return e2e::DesktopHands::Opened{window, e2e::SteadyClock::now()};
    };
    // Alt+Tab is input as a user's key presses are: the idle time starts
    // again with each switch.
    hands.switch_to = [&](const std::string& title) -> ::testing::AssertionResult {
        if (!input.alt_tab()) return ::testing::AssertionFailure() << "Alt+Tab was not taken";
        if (shows(title)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "after Alt+Tab the focus is on " << focused_title(bus).value_or("no window") << ", not on " << title;
    };
    hands.nudge = [&] { return input.move(5, 0); };
    e2e::live_a_day_with_a_pause(program, hands);
}

}  // namespace
}  // namespace fok
