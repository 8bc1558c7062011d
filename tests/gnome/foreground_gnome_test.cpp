// The GNOME probe against a real headless GNOME Shell with Fokulator's
// extension (scripts/with-gnome), real foot windows and focus moved by real
// Alt+Tab input: the contract every probe meets, then what only GNOME has
// (the extension switched off and on, its announcements, forgeries and
// floods of them on the bus, and no calls into the shell).
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gnome_test_support.h"
#include "platform/foreground.h"
#include "platform/linux/linux_backends.h"
#include "support/desk_backend.h"
#include "support/probe_contract.h"
#include "support/scoped_env.h"
#include "wayland/child_window_desk.h"

namespace fok {
namespace test {
namespace {

// foot windows, brought back to the front by Alt+Tab as a user does; that
// reaches the window used before the one in front, which is all the cases
// ask for.
class GnomeDesk final : public ChildWindowDesk {
public:
    GnomeDesk() : ChildWindowDesk("fok-gnome-retitle-") {}

    std::string missing() override {
        if (!in_gnome_session()) return "no GNOME session; run under scripts/with-gnome";
        return other_backend_taken(DesktopBackend::gnome);
    }
    std::unique_ptr<ForegroundProbe> make_probe() override { return gnome::make_foreground_probe(); }
    bool activate(WindowId id) override {
        if (!used_.empty() && used_[0] == id) return true;
        if (used_.size() < 2 || used_[1] != id) {
            ADD_FAILURE() << "Alt+Tab reaches only the window used before the one in front";
            return false;
        }
        if (!input_) input_ = std::make_unique<RemoteInput>();
        if (!input_->started() || !input_->alt_tab()) return false;
        std::swap(used_[0], used_[1]);
        return true;
    }
    const char* cannot_tell_a_title_change_behind() const override {
        return "GNOME Shell shows other programs no list of windows, so nothing says when a window behind has its "
               "new title";
    }

private:
    std::vector<std::string> command(const std::string& title, const std::string& later,
                                     const std::string& trigger) override {
        return foot_window(title, later, trigger);
    }
    // Its shell has written the new title; when the shell has it is not known.
    bool has_new_title(const Trigger& trigger, const std::string&) override { return trigger.taken(); }
    void opened(WindowId id) override { used_.insert(used_.begin(), id); }
    void closed(WindowId id) override { used_.erase(std::find(used_.begin(), used_.end(), id)); }

    // The windows in the order they were last in front, the latest first.
    std::vector<WindowId> used_;
    std::unique_ptr<RemoteInput> input_;
};

INSTANTIATE_TEST_SUITE_P(Gnome, ForegroundProbeContract,
                         ::testing::Values(ProbeBackend{"Gnome", [] { return std::make_unique<GnomeDesk>(); }}),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(Gnome, ProbeWakeContract,
                         ::testing::Values(ProbeBackend{"Gnome", [] { return std::make_unique<GnomeDesk>(); }}),
                         backend_name);

}  // namespace
}  // namespace test

namespace {

using namespace std::chrono_literals;
using test::Child;
using test::foot;
using test::RemoteInput;
using test::retitled_foot;
using test::Trigger;
using test::wait_until;

class ForegroundGnome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
        probe = gnome::make_foreground_probe();
        ASSERT_NE(probe, nullptr);
        // Windows of an earlier test may still be on their way out.
        ASSERT_TRUE(shows(std::nullopt)) << "a window still has the focus: "
                                         << probe->foreground_window_title().value();
    }

    // Waits until the probe answers `title`.
    bool shows(const std::optional<std::string>& title) {
        return wait_until([&] { return probe->foreground_window_title() == title; });
    }

    std::unique_ptr<ForegroundProbe> probe;
};

TEST_F(ForegroundGnome, NoneWhileTheExtensionIsOffAndTitlesOnceItIsOn) {
    Child window(foot("Sichtbar"));
    ASSERT_TRUE(shows("Sichtbar"));
    ASSERT_TRUE(gnome::extension_answers());

    ASSERT_TRUE(test::set_extension_enabled(false));
    EXPECT_FALSE(gnome::extension_answers());
    EXPECT_TRUE(shows(std::nullopt));
    // Made while it is off: there is a shell, so a probe, and it answers none.
    auto later = gnome::make_foreground_probe();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->foreground_window_title(), std::nullopt);

    ASSERT_TRUE(test::set_extension_enabled(true));
    EXPECT_TRUE(gnome::extension_answers());
    EXPECT_TRUE(shows("Sichtbar"));
    EXPECT_TRUE(wait_until([&] { return later->foreground_window_title() == "Sichtbar"; }));
}

// What the extension announces on the bus (PropertiesChanged), as a program
// other than the probe sees it: the latest (has window, title).
class Announcements {
public:
    Announcements() {
        const std::optional<std::string> owner =
            test::TestBus::text(bus_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          "GetNameOwner", "s", "org.gnome.Shell"),
                                's');
        if (!owner) return;
        owner_ = *owner;
        sd_bus_slot* slot = nullptr;
        if (sd_bus_match_signal(bus_.get(), &slot, nullptr, "/org/fokulator/FocusedWindow",
                                "org.freedesktop.DBus.Properties", "PropertiesChanged", on_signal, this) >= 0) {
            match_ = slot;
        }
    }
    ~Announcements() { sd_bus_slot_unref(match_); }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;

    bool listening() const { return match_ != nullptr; }

    // Waits until the latest announcement is `expected`.
    bool latest_is(const std::optional<std::string>& expected) {
        return wait_until([&] {
            while (sd_bus_process(bus_.get(), nullptr) > 0) {
            }
            return latest_ == expected;
        });
    }

private:
    static int on_signal(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<Announcements*>(data);
        const char* sender = sd_bus_message_get_sender(m);
        if (sender == nullptr || self->owner_ != sender) return 0;
        const char* interface = nullptr;
        int has_window = 0;
        const char* title = nullptr;
        const char* name = nullptr;
        if (sd_bus_message_read(m, "s", &interface) < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) {
            return 0;
        }
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            if (sd_bus_message_read(m, "s", &name) < 0) return 0;
            if (std::string(name) == "HasWindow") {
                sd_bus_message_read(m, "v", "b", &has_window);
            } else if (std::string(name) == "Title") {
                sd_bus_message_read(m, "v", "s", &title);
            } else {
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        if (title == nullptr) return 0;
        self->latest_ = has_window ? std::optional<std::string>(title) : std::nullopt;
        return 0;
    }

    test::TestBus bus_;
    std::string owner_;
    sd_bus_slot* match_ = nullptr;
    std::optional<std::string> latest_ = "(nothing yet)";
};

TEST_F(ForegroundGnome, TheExtensionAnnouncesEachChange) {
    // What lets the probe see a change at its next reading instead of one
    // reading later; its questions alone would hide a missing announcement.
    Announcements announcements;
    ASSERT_TRUE(announcements.listening());
    RemoteInput input;
    ASSERT_TRUE(input.started());
    const Trigger trigger("fok-gnome-announce");
    Child first(retitled_foot("Erstes", "Erstes – neu 🎉", trigger.path()));
    EXPECT_TRUE(announcements.latest_is("Erstes"));
    Child second(foot("Zweites"));
    EXPECT_TRUE(announcements.latest_is("Zweites"));
    ASSERT_TRUE(input.alt_tab());
    EXPECT_TRUE(announcements.latest_is("Erstes"));
    trigger.pull();
    EXPECT_TRUE(announcements.latest_is("Erstes – neu 🎉"));
    second.stop();
    first.stop();
    EXPECT_TRUE(announcements.latest_is(std::nullopt));
}

// Another program on the bus sends what looks like the extension's news.
void forge_announcement(test::TestBus& bus, const char* title) {
    sd_bus_message* signal = nullptr;
    ASSERT_GE(sd_bus_message_new_signal(bus.get(), &signal, "/org/fokulator/FocusedWindow",
                                        "org.freedesktop.DBus.Properties", "PropertiesChanged"),
              0);
    ASSERT_GE(sd_bus_message_append(signal, "sa{sv}as", "org.fokulator.FocusedWindow", 2, "HasWindow", "b", 1, "Title",
                                    "s", title, 0),
              0);
    ASSERT_GE(sd_bus_send(bus.get(), signal, nullptr), 0);
    sd_bus_message_unref(signal);
    ASSERT_TRUE(bus.sync());
}

TEST_F(ForegroundGnome, OnlyTheShellIsBelieved) {
    Child window(foot("Echt"));
    ASSERT_TRUE(shows("Echt"));
    // The answer to the question the last reading asked arrives meanwhile,
    // so the forgery is the newest news at the next reading.
    std::this_thread::sleep_for(300ms);
    test::TestBus forger;
    ASSERT_TRUE(forger);
    forge_announcement(forger, "Gefälscht");
    // The bus has passed the forgery on: the next reading has it in hand.
    EXPECT_EQ(probe->foreground_window_title(), "Echt");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(probe->foreground_window_title(), "Echt") << "reading " << i;
}

// Another program floods the bus with look-alikes of the extension's news,
// far faster than the frame loop reads (every 0.5 s here, as it polls).
// The bus drops them before they reach the probe, so the real windows'
// titles keep coming within a reading or two, during the flood and after.
TEST_F(ForegroundGnome, AFloodOfLookAlikesLeavesTheTitlesRight) {
    constexpr long k_per_second = 3000;
    constexpr int k_flood_seconds = 10;
    // The forger says its count on standard output as it ends; sh points
    // that at a file and then execs it, so the child's PID is the forger's.
    const std::string said = ::testing::TempDir() + "fok-bus-flood." + std::to_string(getpid());
    struct RemovedAtEnd {
        const std::string& path;
        ~RemovedAtEnd() { std::remove(path.c_str()); }
    } said_goes{said};
    Child forger({"sh", "-c", "exec \"$@\" >\"$0\"", said, FOK_BUS_FLOOD, std::to_string(k_per_second),
                  std::to_string(k_flood_seconds)});
    ASSERT_TRUE(forger.started());

    // Readings at the frame loop's pace; a title is to show within 2 s.
    const auto shows_soon = [&](const std::string& title) {
        for (int reading = 0; reading <= 4; ++reading) {
            if (probe->foreground_window_title() == title) return true;
            std::this_thread::sleep_for(500ms);
        }
        return false;
    };
    RemoteInput input;
    ASSERT_TRUE(input.started());
    std::this_thread::sleep_for(1s);  // well into the flood
    Child first(foot("Während der Flut eins"));
    EXPECT_TRUE(shows_soon("Während der Flut eins"));
    Child second(foot("Während der Flut zwei"));
    EXPECT_TRUE(shows_soon("Während der Flut zwei"));
    ASSERT_TRUE(input.alt_tab());
    EXPECT_TRUE(shows_soon("Während der Flut eins"));
    // It ends by itself when its time is up.
    const bool flood_outlasted_the_switches = forger.running();

    // The whole flood, then a window after it.
    EXPECT_EQ(forger.wait(), 0) << "the forger failed";
    long sent = -1;
    double seconds = 0;
    std::string line;
    std::getline(std::ifstream(said), line);
    EXPECT_EQ(std::sscanf(line.c_str(), "sent %ld seconds %lf", &sent, &seconds), 2) << "the forger said: " << line;
    std::printf("%ld look-alikes sent in the flood, in %.1f s\n", sent, seconds);
    EXPECT_TRUE(flood_outlasted_the_switches) << "the windows took so long that the flood was over";
    EXPECT_GE(sent, k_per_second * k_flood_seconds / 2) << "the flood was no flood";
    Child after(foot("Nach der Flut"));
    EXPECT_TRUE(shows_soon("Nach der Flut"));
}

TEST_F(ForegroundGnome, FollowsTheShellWithoutAskingIt) {
    // The shell runs the extension on its main thread, the one that draws the
    // desktop: a probe read twice a second all day must not call into it.
    test::CallCounter counter("org.fokulator.FocusedWindow");
    ASSERT_TRUE(counter.listening());
    RemoteInput input;
    ASSERT_TRUE(input.started());
    Child first(foot("Eins ohne Frage"));
    ASSERT_TRUE(shows("Eins ohne Frage"));
    Child second(foot("Zwei ohne Frage"));
    ASSERT_TRUE(shows("Zwei ohne Frage"));
    ASSERT_TRUE(input.alt_tab());
    ASSERT_TRUE(shows("Eins ohne Frage"));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(probe->foreground_window_title(), "Eins ohne Frage");
        EXPECT_FALSE(probe->change_pending());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(counter.calls("GetTitle"), 0);
    // One question of our own: the counter does see them.
    EXPECT_TRUE(gnome::extension_answers());
    EXPECT_EQ(counter.calls("GetTitle"), 1);
}

TEST(ForegroundGnomeWithoutShell, NoSessionBusNoProbe) {
    const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/fokulator-test-bus");
    EXPECT_EQ(gnome::make_foreground_probe(), nullptr);
    EXPECT_FALSE(gnome::extension_answers());
    EXPECT_EQ(gnome::make_input_reader(), nullptr);
}

}  // namespace
}  // namespace fok
