// A KDE session whose KWin cannot be given our script (here: no folder the
// script file could be written to): the titles fall back to X11 and the
// start-up note says so, while the input still comes from the compositor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "support/scoped_env.h"

namespace fok {
namespace {

TEST(KWinScriptRefused, TitlesFallBackToX11AndTheNoteSaysSo) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    ASSERT_NE(runtime, nullptr) << "run under scripts/with-kwin";
    ASSERT_NE(display, nullptr) << "run under scripts/with-kwin";
    // The compositor by its full path, and runtime and temporary folders
    // nobody can write to.
    const test::ScopedEnv wayland("WAYLAND_DISPLAY", std::string(runtime) + "/" + display);
    const test::ScopedEnv private_folder("XDG_RUNTIME_DIR", std::string("/proc"));
    const test::ScopedEnv tmp("TMPDIR", std::string("/proc"));
    const test::ScopedEnv no_x("DISPLAY", std::nullopt);

    DesktopSession session;
    EXPECT_EQ(session.choice().backend, DesktopBackend::kde);
    EXPECT_EQ(session.choice().fallback_note, "");
    auto probe = session.make_foreground_probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    EXPECT_EQ(session.choice().fallback_note,
              "Die Fenstertitel dieser Wayland-Sitzung ließen sich nicht lesen; es werden nur X11-Fenster erkannt.");
    EXPECT_NE(session.make_input_reader(), nullptr);
}

}  // namespace
}  // namespace fok
