// The real KWin foreground probe against real windows on a real KWin
// (headless kwin_wayland, started by scripts/with-kwin).
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kwin_test_support.h"
#include "platform/foreground.h"
#include "platform/linux/linux_backends.h"
#include "support/scoped_env.h"

namespace fok {
namespace {

using test::Child;
using test::Trigger;
using test::wait_until;
using test::window;

class ForegroundKWin : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "no session bus; run under scripts/with-kwin";
        ASSERT_TRUE(bus) << "no session bus";
        probe = kde::make_foreground_probe();
        ASSERT_NE(probe, nullptr) << "KWin did not run the probe's script";
        // Windows of an earlier test may still be on their way out.
        ASSERT_TRUE(shows(std::nullopt)) << "a window is still active: " << probe->foreground_window_title().value();
    }

    // Waits until the probe answers `title`.
    bool shows(const std::optional<std::string>& title) {
        return wait_until([&] { return probe->foreground_window_title() == title; });
    }
    std::string answer() { return probe->foreground_window_title().value_or("none"); }

    test::SessionBus bus;
    std::unique_ptr<ForegroundProbe> probe;
};

TEST_F(ForegroundKWin, TitlesAsTheWindowSetsThem) {
    // 254 units of "x", then an emoji (two units): it does not fit whole and
    // goes, as on Windows and X11.
    const std::string long_title = std::string(254, 'x') + "😀 Rest";
    const struct {
        std::string title;
        std::optional<std::string> expected;
    } cases[] = {
        {"Größe 😀 Tabelle", "Größe 😀 Tabelle"},
        {"Grüße aus Köln – ÄÖÜ äöü ß", "Grüße aus Köln – ÄÖÜ äöü ß"},
        {long_title, std::string(254, 'x')},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Something else in front first, so that a window without a title
        // visibly takes the answer away.
        Child before(window("Davor"));
        ASSERT_TRUE(shows("Davor"));
        Child w(window(c.title));
        EXPECT_TRUE(shows(c.expected)) << "answered " << answer();
    }
}

TEST_F(ForegroundKWin, FollowsFocusBetweenTwoWindows) {
    Child a(window("Fenster A"));
    ASSERT_TRUE(shows("Fenster A"));
    Child b(window("Fenster B"));
    ASSERT_TRUE(shows("Fenster B"));
    ASSERT_TRUE(bus.activate("Fenster A"));
    EXPECT_TRUE(shows("Fenster A")) << "answered " << answer();
    ASSERT_TRUE(bus.activate("Fenster B"));
    EXPECT_TRUE(shows("Fenster B")) << "answered " << answer();
}

// KWin's report of a switch wakes the frame loop, and the change stays
// pending until the probe has answered it.
TEST_F(ForegroundKWin, ASwitchWakesAndIsPendingUntilRead) {
    Child a(window("Fenster A"));
    ASSERT_TRUE(shows("Fenster A"));
    Child b(window("Fenster B"));
    ASSERT_TRUE(shows("Fenster B"));
    std::atomic<int> wakes{0};
    probe->wake_on_change([&] { ++wakes; });
    EXPECT_FALSE(probe->change_pending());
    ASSERT_TRUE(bus.activate("Fenster A"));
    EXPECT_TRUE(test::wait_until([&] { return wakes > 0; })) << "no wake";
    EXPECT_TRUE(test::wait_until([&] { return probe->change_pending(); }));
    EXPECT_EQ(probe->foreground_window_title(), "Fenster A");
    EXPECT_FALSE(probe->change_pending());
    probe->wake_on_change({});
}

TEST_F(ForegroundKWin, TitleChangeOfTheActiveWindowIsSeen) {
    const Trigger trigger("fok-kwin-retitle-front");
    Child w(window("Tab 1", "Tab 2 – ä 🎉", trigger.path()));
    ASSERT_TRUE(shows("Tab 1"));
    trigger.pull();
    EXPECT_TRUE(shows("Tab 2 – ä 🎉")) << "answered " << answer();
}

TEST_F(ForegroundKWin, TitleChangeOfAWindowBehindIsNotTheAnswer) {
    const Trigger trigger("fok-kwin-retitle-behind");
    Child behind(window("Hinten", "Hinten neu", trigger.path()));
    ASSERT_TRUE(shows("Hinten"));
    Child front(window("Vorne"));
    ASSERT_TRUE(shows("Vorne"));
    trigger.pull();
    ASSERT_TRUE(wait_until([&] { return trigger.taken(); })) << "the window behind did not change its title";
    // A wrong report would follow KWin's caption change at once; none comes.
    EXPECT_FALSE(wait_until([&] { return probe->foreground_window_title() != "Vorne"; },
                            std::chrono::milliseconds(500)))
        << "answered " << answer();
    ASSERT_TRUE(bus.activate("Hinten neu"));
    EXPECT_TRUE(shows("Hinten neu")) << "answered " << answer();
}

TEST_F(ForegroundKWin, ClosingTheActiveWindowHandsOverToTheOtherOrNone) {
    Child a(window("Bleibt"));
    ASSERT_TRUE(shows("Bleibt"));
    {
        Child b(window("Geht"));
        ASSERT_TRUE(shows("Geht"));
    }
    EXPECT_TRUE(shows("Bleibt")) << "answered " << answer();
    a.stop();
    EXPECT_TRUE(shows(std::nullopt)) << "answered " << answer();
}

// Anyone on the session bus can call the probe's object; only KWin's
// connection is heard.
TEST_F(ForegroundKWin, CallsFromAnyoneButKWinAreRefused) {
    Child w(window("Echt"));
    ASSERT_TRUE(shows("Echt"));
    const auto names = bus.own_process_names();
    ASSERT_EQ(names.size(), 1u) << "expected the probe's connection alone";

    const struct {
        const char* member;
        const char* signature;
    } calls[] = {{"Activated", "s"}, {"Cleared", ""}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.member);
        sd_bus_message* request = nullptr;
        ASSERT_GE(sd_bus_message_new_method_call(bus.get(), &request, names[0].c_str(), "/org/fokulator/ActiveWindow",
                                                 "org.fokulator.ActiveWindow", c.member),
                  0);
        if (c.signature[0] == 's') {
            ASSERT_GE(sd_bus_message_append(request, "s", "Gefälscht"), 0);
        }
        struct Outcome {
            bool done = false;
            std::string error;
        } outcome;
        // Asynchronous: the probe answers only when it is asked for a title
        // on this same thread.
        ASSERT_GE(sd_bus_call_async(
                      bus.get(), nullptr, request,
                      [](sd_bus_message* reply, void* data, sd_bus_error*) {
                          auto* o = static_cast<Outcome*>(data);
                          o->done = true;
                          const sd_bus_error* e = sd_bus_message_get_error(reply);
                          if (e != nullptr && e->name != nullptr) o->error = e->name;
                          return 0;
                      },
                      &outcome, 0),
                  0);
        sd_bus_message_unref(request);
        ASSERT_TRUE(wait_until([&] {
            probe->foreground_window_title();
            while (sd_bus_process(bus.get(), nullptr) > 0) {
            }
            return outcome.done;
        }));
        EXPECT_EQ(outcome.error, SD_BUS_ERROR_ACCESS_DENIED);
        EXPECT_EQ(probe->foreground_window_title(), "Echt");
    }
}

TEST_F(ForegroundKWin, ProbesKeepTheirOwnScriptsAndUnloadThemWhenGone) {
    ASSERT_EQ(bus.probe_scripts().size(), 1u);
    auto second = kde::make_foreground_probe();
    ASSERT_NE(second, nullptr) << "a second probe in the same process could not load its script";
    const auto both = bus.probe_scripts();
    ASSERT_EQ(both.size(), 2u);

    Child w(window("Beide"));
    EXPECT_TRUE(shows("Beide"));
    EXPECT_TRUE(wait_until([&] { return second->foreground_window_title() == "Beide"; }));

    second.reset();
    EXPECT_EQ(bus.probe_scripts().size(), 1u);
    probe.reset();
    EXPECT_TRUE(bus.probe_scripts().empty());
    for (const auto& name : both) EXPECT_FALSE(bus.script_loaded(name)) << name;
}

// KWin loads scripts by path; once it runs ours, the file has done its work.
TEST_F(ForegroundKWin, LeavesNoScriptFileBehind) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const auto script_files = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
            if (entry.path().filename().string().starts_with("fokulator-kwin-")) ++count;
        }
        return count;
    };
    EXPECT_EQ(script_files(), 0);
    auto second = kde::make_foreground_probe();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(script_files(), 0);
}

TEST_F(ForegroundKWin, AFreshProbeKnowsTheActiveWindowAtOnce) {
    Child w(window("Schon da"));
    ASSERT_TRUE(shows("Schon da"));
    // make_foreground_probe returns after the script's first report.
    auto fresh = kde::make_foreground_probe();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->foreground_window_title(), "Schon da");
}

TEST(ForegroundKWinAbsent, NoSessionBusIsNoProbe) {
    const test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fokulator-bus");
    EXPECT_EQ(kde::make_foreground_probe(), nullptr);
}

}  // namespace
}  // namespace fok
