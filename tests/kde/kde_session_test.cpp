// The start-up choice in a KDE Plasma session (a real headless KWin from
// scripts/with-kwin): KWin names no toplevels to clients, so titles come from
// the KWin script and idle from the compositor's idle notification.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "kwin_test_support.h"
#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "support/linux_desk_checks.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::wait_until;

TEST(KWinSession, StartUpTakesTitlesFromKWinAndIdleFromTheCompositor) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-kwin";
    DesktopSession session;
    const BackendChoice& choice = session.choice();
    EXPECT_EQ(choice.backend, DesktopBackend::kde);
    EXPECT_EQ(choice.fallback_note, "");

    auto probe = session.make_foreground_probe();
    Child w(test::window("Plasma-Fenster mit Ü"));
    EXPECT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Plasma-Fenster mit Ü"; }))
        << "answered " << probe->foreground_window_title().value_or("none");

    // Nobody types here. A new reader counts the user as active until the
    // compositor says idle, 1 s after it was asked; from then on two readings
    // are equal. Seeing both proves KWin's idle notification arrived.
    auto reader = session.make_input_reader();
    ASSERT_NE(reader, nullptr);
    const MouseState at_start = reader->read_mouse();
    EXPECT_NE(reader->read_mouse(), at_start);
    EXPECT_TRUE(wait_until(
        [&] {
            const MouseState first = reader->read_mouse();
            return reader->read_mouse() == first;
        },
        5000ms));
    EXPECT_TRUE(reader->read_keys().empty());
}

// Started from a caller whose own session set other names, an X display and
// a bus (see the test's entry in CMake).
TEST(KWinSession, IsKdeWhateverTheCallersSessionWas) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-kwin";
    test::expect_desk_names("KDE");
    EXPECT_EQ(test::env_or_unset("DISPLAY"), "(unset)");
    test::expect_only_own_entry_builds_a_probe(DesktopBackend::kde);
}

}  // namespace
}  // namespace fok
