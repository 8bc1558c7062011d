// The KWin probe while a window floods KWin with new titles or windows (the
// same native flooding client as on sway): KWin's script reports each change
// over the bus, and the probe must keep up with what KWin sends.
#include <gtest/gtest.h>

#include <memory>

#include "kwin_test_support.h"
#include "platform/linux/linux_backends.h"
#include "wayland/flood_rounds.h"

namespace fok {
namespace {

TEST(KWinFlood, AfterAFloodANewWindowIsTakenWithinTwoSecondsOfUsual) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    auto probe = kde::make_foreground_probe();
    ASSERT_NE(probe, nullptr) << "KWin did not run the probe's script";
    test::expect_titles_survive_floods(
        *probe, [](const std::string& title) { return test::window(title); }, FOK_WAYLAND_FLOOD);
}

}  // namespace
}  // namespace fok
