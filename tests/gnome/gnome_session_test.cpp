// The start-up choice in a GNOME session (a real headless GNOME Shell from
// scripts/with-gnome, our extension enabled): Mutter names no toplevels to
// clients, so titles come from the extension and idle from Mutter's idle
// monitor.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gnome_test_support.h"
#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "support/linux_desk_checks.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::wait_until;

TEST(GnomeSession, StartUpTakesTitlesFromTheExtensionAndIdleFromMutter) {
    ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
    DesktopSession session;
    const BackendChoice& choice = session.choice();
    EXPECT_EQ(choice.backend, DesktopBackend::gnome);
    EXPECT_EQ(choice.fallback_note, "");

    auto probe = session.make_foreground_probe();
    Child w(test::foot("GNOME-Fenster mit Ö"));
    EXPECT_TRUE(wait_until([&] { return probe->foreground_window_title() == "GNOME-Fenster mit Ö"; }, 10000ms))
        << "answered " << probe->foreground_window_title().value_or("none");

    // Input through Mutter's remote desktop wakes the reader; without more it
    // settles again.
    auto reader = session.make_input_reader();
    ASSERT_NE(reader, nullptr);
    const auto settled = [&] {
        const MouseState first = reader->read_mouse();
        std::this_thread::sleep_for(150ms);
        return reader->read_mouse() == first;
    };
    ASSERT_TRUE(wait_until(settled, 10000ms));
    const MouseState before = reader->read_mouse();
    test::RemoteInput input;
    ASSERT_TRUE(input.started());
    ASSERT_TRUE(input.move(5, 0));
    EXPECT_TRUE(wait_until([&] { return reader->read_mouse() != before; }));
}

// Started from a caller whose own session set other names, an X display and
// a bus (see the test's entry in CMake).
TEST(GnomeSession, IsGnomeWhateverTheCallersSessionWas) {
    ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
    test::expect_desk_names("GNOME");
    EXPECT_EQ(test::env_or_unset("DISPLAY"), "(unset)");
    test::expect_only_own_entry_builds_a_probe(DesktopBackend::gnome);
}

}  // namespace
}  // namespace fok
