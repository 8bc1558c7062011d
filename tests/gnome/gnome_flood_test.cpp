// The GNOME probe while a window floods GNOME Shell with new titles or
// windows (the same native flooding client as on sway): the extension
// announces each change on the bus, and the probe must keep up with what the
// Shell sends.
#include <gtest/gtest.h>

#include <memory>

#include "gnome_test_support.h"
#include "platform/linux/linux_backends.h"
#include "wayland/flood_rounds.h"

namespace fok {
namespace {

TEST(GnomeFlood, AfterAFloodANewWindowIsTakenWithinTwoSecondsOfUsual) {
    ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
    auto probe = gnome::make_foreground_probe();
    ASSERT_NE(probe, nullptr);
    test::expect_titles_survive_floods(
        *probe, [](const std::string& title) { return test::foot(title); }, FOK_WAYLAND_FLOOD);
}

}  // namespace
}  // namespace fok
