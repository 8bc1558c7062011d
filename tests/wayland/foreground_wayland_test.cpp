// The real Wayland foreground probe against real foot windows on a real
// compositor (headless sway, started by scripts/with-sway).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "wayland_test_support.h"

namespace fok {
namespace {

using test::Child;
using test::foot;
using test::wait_until;

class ForegroundWayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
        ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::wayland) << DesktopSession().choice().fallback_note;
        probe = make_foreground_probe();
        // Windows of an earlier test may still be on their way out.
        ASSERT_TRUE(shows(std::nullopt)) << "a window is still active: " << probe->foreground_window_title().value();
    }

    // Waits until the probe answers `title`; the answer must then stay.
    bool shows(const std::optional<std::string>& title) {
        return wait_until([&] { return probe->foreground_window_title() == title; });
    }

    std::unique_ptr<ForegroundProbe> probe;
};

TEST_F(ForegroundWayland, TitlesAsTheWindowSetsThem) {
    // 254 units of "x", then an emoji (two units): it does not fit whole and
    // goes, as on Windows and X11.
    const std::string long_title = std::string(254, 'x') + "😀 Rest";
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"Grüße aus Köln – ÄÖÜ äöü ß", "Grüße aus Köln – ÄÖÜ äöü ß"},
        {"Pause 😴💤 – fertig 🎉", "Pause 😴💤 – fertig 🎉"},
        {long_title, std::string(254, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        Child window(foot(c.title));
        EXPECT_TRUE(shows(c.expected)) << "answered " << probe->foreground_window_title().value_or("none");
    }
}

TEST_F(ForegroundWayland, FollowsFocusBetweenTwoWindows) {
    Child a(foot("Fenster A"));
    ASSERT_TRUE(shows("Fenster A"));
    Child b(foot("Fenster B"));
    ASSERT_TRUE(shows("Fenster B"));
    ASSERT_TRUE(test::focus_title("Fenster A"));
    EXPECT_TRUE(shows("Fenster A"));
    ASSERT_TRUE(test::focus_title("Fenster B"));
    EXPECT_TRUE(shows("Fenster B"));
}

// The compositor's news of a switch wakes the frame loop, and the change
// stays pending until the probe has answered it.
TEST_F(ForegroundWayland, ASwitchWakesAndIsPendingUntilRead) {
    Child a(foot("Fenster A"));
    ASSERT_TRUE(shows("Fenster A"));
    Child b(foot("Fenster B"));
    ASSERT_TRUE(shows("Fenster B"));
    std::atomic<int> wakes{0};
    probe->wake_on_change([&] { ++wakes; });
    EXPECT_FALSE(probe->change_pending());
    ASSERT_TRUE(test::focus_title("Fenster A"));
    EXPECT_TRUE(wait_until([&] { return wakes > 0; })) << "no wake";
    EXPECT_TRUE(wait_until([&] { return probe->change_pending(); }));
    EXPECT_EQ(probe->foreground_window_title(), "Fenster A");
    EXPECT_FALSE(probe->change_pending());
    probe->wake_on_change({});
}

// A foot window whose shell sets the title `later` (OSC 2) once `trigger`
// exists, so the first title is seen for certain. (Typed input is no good
// trigger: a virtual keyboard's first keys can arrive before foot has made
// its keyboard object for the new device.)
std::vector<std::string> retitled_foot(const std::string& title, const std::string& later, const std::string& trigger) {
    return foot(title,
                {"sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done; printf '\\033]2;%s\\007' \"$1\"; sleep 600",
                 trigger, later});
}

class Trigger {
public:
    explicit Trigger(const std::string& name) : path_(::testing::TempDir() + name) { std::remove(path_.c_str()); }
    ~Trigger() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    void pull() const { std::ofstream{path_}.flush(); }

private:
    std::string path_;
};

TEST_F(ForegroundWayland, TitleChangeOfTheActiveWindowIsSeen) {
    const Trigger trigger("fok-wayland-retitle-front");
    Child window(retitled_foot("Tab 1", "Tab 2 – ä 🎉", trigger.path()));
    ASSERT_TRUE(shows("Tab 1"));
    trigger.pull();
    EXPECT_TRUE(shows("Tab 2 – ä 🎉"));
}

TEST_F(ForegroundWayland, TitleChangeOfAWindowBehindIsNotTheAnswer) {
    const Trigger trigger("fok-wayland-retitle-behind");
    Child behind(retitled_foot("Hinten", "Hinten neu", trigger.path()));
    ASSERT_TRUE(shows("Hinten"));
    Child front(foot("Vorne"));
    ASSERT_TRUE(shows("Vorne"));
    trigger.pull();
    ASSERT_TRUE(wait_until([] { return test::has_window("Hinten neu"); })) << "the title did not change";
    EXPECT_EQ(probe->foreground_window_title(), "Vorne");
    ASSERT_TRUE(test::focus_title("Hinten neu"));
    EXPECT_TRUE(shows("Hinten neu"));
}

TEST_F(ForegroundWayland, ClosingTheActiveWindowHandsOverToTheOtherOrNone) {
    Child a(foot("Bleibt"));
    ASSERT_TRUE(shows("Bleibt"));
    {
        Child b(foot("Geht"));
        ASSERT_TRUE(shows("Geht"));
    }
    EXPECT_TRUE(shows("Bleibt"));
    a.stop();
    EXPECT_TRUE(shows(std::nullopt));
}

TEST_F(ForegroundWayland, NoWindowIsNone) {
    // SetUp waited for none; it must also be what a fresh probe says at once.
    auto fresh = make_foreground_probe();
    EXPECT_EQ(fresh->foreground_window_title(), std::nullopt);
}

}  // namespace
}  // namespace fok
