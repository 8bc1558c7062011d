// The Linux factory in an X11 session whose WAYLAND_DISPLAY names no
// compositor (a stale variable): X11 serves, and the choice says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "x11_test_support.h"

namespace fok {
namespace {

TEST(BackendFallback, StaleWaylandDisplayFallsBackToX11AndSaysSo) {
    test::TestDisplay x;
    ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
    ::setenv("XDG_RUNTIME_DIR", ::testing::TempDir().c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", "fok-no-such-compositor", 1);

    DesktopSession session;
    const BackendChoice choice = session.choice();
    EXPECT_EQ(choice.backend, DesktopBackend::x11);
    EXPECT_FALSE(choice.fallback_note.empty());

    auto probe = session.make_foreground_probe();
    const Window w = x.create_window();
    x.set_net_wm_name(w, "X11 trotz Wayland-Variable");
    ASSERT_TRUE(x.map_and_wait(w));
    ASSERT_TRUE(x.activate(w));
    EXPECT_EQ(probe->foreground_window_title(), "X11 trotz Wayland-Variable");
    EXPECT_NE(session.make_input_reader(), nullptr);
    EXPECT_EQ(session.choice(), choice);
}

}  // namespace
}  // namespace fok
