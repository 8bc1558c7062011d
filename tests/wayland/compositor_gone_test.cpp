// The Wayland probe and reader when the compositor ends under them: none and
// unchanged readings from then on, no crash. Runs in a compositor of its own
// (scripts/with-sway around this test alone), since it ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "wayland_test_support.h"

namespace fok {
namespace {

using test::Child;
using test::wait_until;

TEST(CompositorGone, ProbeAndReaderGoQuiet) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
    ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::wayland) << DesktopSession().choice().fallback_note;
    auto probe = make_foreground_probe();
    auto reader = make_input_reader();
    Child window(test::foot("Letztes Fenster"));
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Letztes Fenster"; }));

    // sway may end before it answers, so swaymsg's own status says nothing.
    test::run({"swaymsg", "-q", "exit"});
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == std::nullopt; }));
    const MouseState last = reader->read_mouse();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
        EXPECT_EQ(reader->read_mouse(), last);
        EXPECT_TRUE(reader->read_keys().empty());
    }
    // A probe made now finds nothing to talk to and still answers.
    EXPECT_EQ(make_foreground_probe()->foreground_window_title(), std::nullopt);
}

}  // namespace
}  // namespace fok
