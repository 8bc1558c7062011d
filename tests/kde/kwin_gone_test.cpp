// The KWin probe when KWin ends under it: none from then on, no crash, and no
// new probe without KWin. Runs in a KWin of its own (scripts/with-kwin
// around this test alone), since it ends it.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <optional>

#include "kwin_test_support.h"
#include "platform/foreground.h"
#include "platform/linux/linux_backends.h"

namespace fok {
namespace {

using test::Child;
using test::wait_until;

TEST(KWinGone, ProbeGoesQuiet) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    auto probe = kde::make_foreground_probe();
    ASSERT_NE(probe, nullptr);
    Child window(test::window("Letztes Fenster"));
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Letztes Fenster"; }));

    const std::uint32_t kwin = bus.pid_of("org.kde.KWin");
    ASSERT_GT(kwin, 0u);
    // As in a crash: KWin says goodbye to nobody, its script included.
    ASSERT_EQ(::kill(static_cast<pid_t>(kwin), SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return probe->foreground_window_title() == std::nullopt; }));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    // The bus is still there, KWin is not.
    ASSERT_TRUE(wait_until([&] { return bus.pid_of("org.kde.KWin") == 0; }));
    EXPECT_EQ(kde::make_foreground_probe(), nullptr);
    // The probe that outlived KWin goes without waiting for an answer that
    // cannot come.
    probe.reset();
}

}  // namespace
}  // namespace fok
