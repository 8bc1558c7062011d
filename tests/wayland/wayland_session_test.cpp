// The start-up choice in a sway session (a real headless sway of the test's
// own from scripts/with-sway), started from a caller whose own session set
// other names, an X display and a bus: none of it reaches the test, and only
// the wlroots entry of the backend table answers here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/desktop_backend.h"
#include "support/linux_desk_checks.h"

namespace fok::test {
namespace {

TEST(SwaySession, IsSwayWhateverTheCallersSessionWas) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
    expect_desk_names("sway");
    // sway's own XWayland, or none; never the caller's display.
    EXPECT_NE(env_or_unset("DISPLAY"), env_or_unset("FOK_CALLERS_DISPLAY"));
    EXPECT_EQ(env_or_unset("DBUS_SESSION_BUS_ADDRESS"), "(unset)") << "sway's session here has no bus";
}

TEST(SwaySession, OnlyTheWlrootsEntryAnswers) {
    expect_only_own_entry_builds_a_probe(DesktopBackend::wayland);
}

}  // namespace
}  // namespace fok::test
