// The KWin probe while a window floods KWin with new titles or windows (the
// same native flooding client as on sway): KWin's script reports each change
// over the bus, and the probe must keep up with what KWin sends. Afterwards
// a new window is taken about as soon as one opened with nothing going on.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kwin_test_support.h"
#include "platform/foreground.h"
#include "platform/linux/linux_backends.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::wait_until;

bool is_flood_title(const std::optional<std::string>& title) {
    return title && !title->empty() && std::isdigit(static_cast<unsigned char>((*title)[0])) &&
           title->find(' ') != std::string::npos;
}

// How long after its start a new window's title is the probe's answer;
// none when not within 10 s.
std::optional<std::chrono::milliseconds> time_to_take(ForegroundProbe& probe, Child& window,
                                                      const std::string& title,
                                                      std::chrono::steady_clock::time_point started) {
    if (!window.started()) return std::nullopt;
    if (!wait_until([&] { return probe.foreground_window_title() == title; }, 10000ms)) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

TEST(KWinFlood, AfterAFloodANewWindowIsTakenWithinTwoSecondsOfUsual) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    auto probe = kde::make_foreground_probe();
    ASSERT_NE(probe, nullptr) << "KWin did not run the probe's script";

    auto started = std::chrono::steady_clock::now();
    Child calm(test::window("Ohne Flut"));
    const auto usual = time_to_take(*probe, calm, "Ohne Flut", started);
    ASSERT_TRUE(usual) << "a window was not taken even without a flood";
    std::printf("a window without a flood: %lld ms\n", static_cast<long long>(usual->count()));

    const struct {
        const char* name;
        std::vector<std::string> flood;
    } cases[] = {
        {"4 KB titles, 500 a second", {FOK_WAYLAND_FLOOD, "titles", "3900", "500", "10"}},
        {"210-byte titles, 3800 a second", {FOK_WAYLAND_FLOOD, "titles", "210", "3800", "10"}},
        {"10,000 windows made and closed", {FOK_WAYLAND_FLOOD, "churn", "10000", "6"}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Child flood(c.flood);
        ASSERT_TRUE(flood.started());
        bool saw_flood = false;
        for (int reading = 0; reading < 120 && flood.running(); ++reading) {
            saw_flood = saw_flood || is_flood_title(probe->foreground_window_title());
            std::this_thread::sleep_for(500ms);
        }
        ASSERT_TRUE(wait_until([&] { return !flood.running(); }, 60000ms)) << "the flood did not end";
        EXPECT_EQ(flood.wait(), 0) << "KWin dropped the flooding client";
        if (std::string(c.flood[1]) == "titles") {
            EXPECT_TRUE(saw_flood) << "the flooding window was never in front";
        }

        const std::string title = "Nach der Flut " + std::to_string(++round);
        started = std::chrono::steady_clock::now();
        Child window(test::window(title));
        const auto taken = time_to_take(*probe, window, title, started);
        ASSERT_TRUE(taken) << "answered " << probe->foreground_window_title().value_or("none");
        std::printf("%s: the next window in %lld ms\n", c.name, static_cast<long long>(taken->count()));
        EXPECT_LT(*taken, *usual + 2s);
    }
}

}  // namespace
}  // namespace fok
