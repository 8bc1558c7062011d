// The real KWin foreground probe against real windows on a real KWin
// (headless kwin_wayland, started by scripts/with-kwin): the contract every
// probe meets, then what only KWin has (its calls refused to others, its
// scripts loaded and unloaded).
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kwin_test_support.h"
#include "platform/foreground.h"
#include "platform/linux/linux_backends.h"
#include "support/desk_backend.h"
#include "support/probe_contract.h"
#include "support/scoped_env.h"
#include "wayland/child_window_desk.h"

namespace fok {
namespace test {
namespace {

// Our bare test windows; each says when KWin has its new title, and focus
// moves by a script of the test's own.
class KWinDesk final : public ChildWindowDesk {
public:
    KWinDesk() : ChildWindowDesk("fok-kwin-retitle-") {}

    std::string missing() override {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return "no session bus; run under scripts/with-kwin";
        if (!bus) return "no session bus";
        return other_backend_taken(DesktopBackend::kde);
    }
    std::unique_ptr<ForegroundProbe> make_probe() override {
        auto probe = kde::make_foreground_probe();
        if (!probe) ADD_FAILURE() << "KWin did not run the probe's script";
        return probe;
    }
    bool activate(WindowId id) override { return is_open(id) && bus.activate(title_of(id)); }

private:
    std::vector<std::string> command(const std::string& title, const std::string& later,
                                     const std::string& trigger) override {
        return window(title, later, trigger);
    }
    bool has_new_title(const Trigger& trigger, const std::string&) override { return trigger.taken(); }

    SessionBus bus;
};

INSTANTIATE_TEST_SUITE_P(KWin, ForegroundProbeContract,
                         ::testing::Values(ProbeBackend{"KWin", [] { return std::make_unique<KWinDesk>(); }}),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(KWin, ProbeWakeContract,
                         ::testing::Values(ProbeBackend{"KWin", [] { return std::make_unique<KWinDesk>(); }}),
                         backend_name);

}  // namespace
}  // namespace test

namespace {

using test::Child;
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

    test::SessionBus bus;
    std::unique_ptr<ForegroundProbe> probe;
};

// Anyone on the session bus can call the probe's object; only KWin's
// connection is heard.
TEST_F(ForegroundKWin, CallsFromAnyoneButKWinAreRefused) {
    Child w(window("Echt"));
    ASSERT_TRUE(shows("Echt"));
    const auto names = bus.own_process_names();
    ASSERT_EQ(names.size(), 1u) << "expected the probe's connection alone";

    // As the script calls them: the try's number, then the caption.
    const struct {
        const char* member;
        bool caption;
    } calls[] = {{"Activated", true}, {"Cleared", false}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.member);
        sd_bus_message* request = nullptr;
        ASSERT_GE(sd_bus_message_new_method_call(bus.get(), &request, names[0].c_str(), "/org/fokulator/ActiveWindow",
                                                 "org.fokulator.ActiveWindow", c.member),
                  0);
        ASSERT_GE(sd_bus_message_append(request, "s", "0"), 0);
        if (c.caption) {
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
    // Both connections, while they are on the bus: a gone one lists none.
    const auto connections = bus.own_process_names();
    ASSERT_EQ(connections.size(), 2u);
    const auto both = bus.probe_scripts(connections);
    ASSERT_EQ(both.size(), 2u);

    Child w(window("Beide"));
    EXPECT_TRUE(shows("Beide"));
    EXPECT_TRUE(wait_until([&] { return second->foreground_window_title() == "Beide"; }));

    second.reset();
    EXPECT_EQ(bus.probe_scripts(connections).size(), 1u);
    probe.reset();
    EXPECT_TRUE(bus.probe_scripts(connections).empty());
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

TEST(ForegroundKWinAbsent, NoSessionBusIsNoProbe) {
    const test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fokulator-bus");
    EXPECT_EQ(kde::make_foreground_probe(), nullptr);
}

}  // namespace
}  // namespace fok
