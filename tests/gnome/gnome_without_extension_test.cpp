// A GNOME session whose user has not enabled our extension (switched off
// here before the start-up choice): the program still takes GNOME's way,
// counts every window as unknown, says once how to enable the extension, and
// picks the titles up as soon as it is enabled — no restart.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "gnome_test_support.h"
#include "platform/desktop_backend.h"
#include "platform/foreground.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::wait_until;

TEST(GnomeWithoutExtension, SaysHowToEnableItAndFollowsOnceEnabled) {
    ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
    ASSERT_TRUE(test::set_extension_enabled(false));

    DesktopSession session;
    const BackendChoice& choice = session.choice();
    EXPECT_EQ(choice.backend, DesktopBackend::gnome);
    EXPECT_NE(choice.fallback_note.find("gnome-extensions enable fokulator@fokulator"), std::string::npos)
        << choice.fallback_note;

    auto probe = session.make_foreground_probe();
    Child w(test::foot("Noch unbekannt"));
    // Time for the window to open and take the focus; that it had it shows
    // below, when the title comes without any new focus change.
    std::this_thread::sleep_for(2s);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
        std::this_thread::sleep_for(200ms);
    }

    ASSERT_TRUE(test::set_extension_enabled(true));
    EXPECT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Noch unbekannt"; }, 10000ms))
        << "answered " << probe->foreground_window_title().value_or("none");
}

}  // namespace
}  // namespace fok
