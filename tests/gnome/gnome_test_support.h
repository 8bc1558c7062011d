// Helpers for the tests against a real GNOME Shell (headless, started by
// scripts/with-gnome): a blocking session-bus connection of the test's own,
// the shell's extension switch, and real input through Mutter's remote
// desktop API, which goes the way of a real device (XTEST input would not
// touch the idle time). Windows and child programs as in the Wayland tests.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/wait.h"
#include "wayland/wayland_test_support.h"

namespace fok::test {

inline constexpr char k_extension_uuid[] = "fokulator@fokulator";

// True when the launcher's session is there to test against.
inline bool in_gnome_session() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && std::getenv("WAYLAND_DISPLAY") != nullptr;
}

class TestBus {
public:
    TestBus() {
        if (sd_bus_open_user(&bus_) < 0) bus_ = nullptr;
    }
    ~TestBus() {
        if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    }
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    explicit operator bool() const { return bus_ != nullptr; }
    sd_bus* get() const { return bus_; }

    struct ReplyRelease {
        void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
    };
    using Reply = std::unique_ptr<sd_bus_message, ReplyRelease>;

    // Calls and waits for the answer; null on an error answer.
    Reply call(const char* destination, const char* path, const char* interface, const char* member,
               const char* in_types, ...) {
        if (bus_ == nullptr) return nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        va_list args;
        va_start(args, in_types);
        const int r = sd_bus_call_methodv(bus_, destination, path, interface, member, &error, &reply, in_types, args);
        va_end(args);
        sd_bus_error_free(&error);
        if (r < 0) return nullptr;
        return Reply(reply);
    }

    // The first value of an answer of type `type` ('s', 'o', 'b'), if it is one.
    static std::optional<std::string> text(const Reply& reply, char type) {
        const char* value = nullptr;
        if (!reply || sd_bus_message_read_basic(reply.get(), type, &value) <= 0) return std::nullopt;
        return std::string(value);
    }
    static std::optional<bool> flag(const Reply& reply) {
        int value = 0;
        if (!reply || sd_bus_message_read_basic(reply.get(), 'b', &value) <= 0) return std::nullopt;
        return value != 0;
    }

    // A round trip to the bus itself: everything this connection sent before
    // has been passed on by the bus when it returns.
    bool sync() {
        return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr) !=
               nullptr;
    }

private:
    sd_bus* bus_ = nullptr;
};

// Counts the method calls of one interface that anyone sends on the bus, as
// the bus's own monitoring sees them: what it costs the shell to serve us.
class CallCounter {
public:
    explicit CallCounter(const std::string& interface) {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (address == nullptr || sd_bus_new(&bus_) < 0) {
            bus_ = nullptr;
            return;
        }
        // A monitor only listens: in sd-bus's monitor mode nothing it sees is
        // answered, which the bus would punish by closing the connection.
        if (sd_bus_set_address(bus_, address) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
            sd_bus_set_monitor(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
            return;
        }
        const std::string rule = "type='method_call',interface='" + interface + "'";
        sd_bus_error error = SD_BUS_ERROR_NULL;
        listening_ =
            sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                               "BecomeMonitor", &error, nullptr, "asu", 1, rule.c_str(), 0u) >= 0;
        sd_bus_error_free(&error);
    }
    ~CallCounter() {
        if (bus_ != nullptr) sd_bus_close_unref(bus_);
    }
    CallCounter(const CallCounter&) = delete;
    CallCounter& operator=(const CallCounter&) = delete;

    bool listening() const { return listening_; }

    // Calls of `member` seen since the start. A call another connection has
    // just written may still be on its way through the bus: a moment is
    // left for it, and a round trip to the bus after that.
    int calls(const std::string& member) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TestBus().sync();
        for (;;) {
            sd_bus_message* m = nullptr;
            const int r = sd_bus_process(bus_, &m);
            if (m != nullptr) {
                if (sd_bus_message_is_method_call(m, nullptr, nullptr) > 0) {
                    const char* name = sd_bus_message_get_member(m);
                    if (name != nullptr) ++seen_[name];
                }
                sd_bus_message_unref(m);
            }
            if (r <= 0) break;
        }
        const auto it = seen_.find(member);
        return it == seen_.end() ? 0 : it->second;
    }

private:
    sd_bus* bus_ = nullptr;
    bool listening_ = false;
    std::map<std::string, int> seen_;
};

// The shell's own switch, as the Extensions app uses it; true when the shell
// did as asked.
inline bool set_extension_enabled(bool enabled) {
    TestBus bus;
    return TestBus::flag(bus.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
                                  enabled ? "EnableExtension" : "DisableExtension", "s", k_extension_uuid)) == true;
}

// Keyboard and pointer input through one remote desktop session of Mutter,
// on a connection of its own (the session ends with the connection).
class RemoteInput {
public:
    RemoteInput() {
        const std::optional<std::string> path =
            TestBus::text(bus_.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                    "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr),
                          'o');
        if (!path) return;
        session_ = *path;
        started_ = session("Start", nullptr);
    }
    ~RemoteInput() {
        if (started_) session("Stop", nullptr);
    }
    RemoteInput(const RemoteInput&) = delete;
    RemoteInput& operator=(const RemoteInput&) = delete;

    bool started() const { return started_; }

    bool key(std::uint32_t keysym, bool pressed) {
        return session("NotifyKeyboardKeysym", "ub", keysym, static_cast<int>(pressed));
    }
    bool tap(std::uint32_t keysym) { return key(keysym, true) && key(keysym, false); }
    bool move(double dx, double dy) { return session("NotifyPointerMotionRelative", "dd", dx, dy); }

    // What a user does to bring the window used before this one to the front
    // (with-gnome binds Alt+Tab to switching windows).
    bool alt_tab() { return key(k_alt_l, true) && tap(k_tab) && key(k_alt_l, false); }

    static constexpr std::uint32_t k_alt_l = 0xffe9;
    static constexpr std::uint32_t k_tab = 0xff09;
    static constexpr std::uint32_t k_shift_l = 0xffe1;
    static constexpr std::uint32_t k_space = 0x0020;

private:
    template <typename... Args>
    bool session(const char* member, const char* types, Args... args) {
        return bus_.call("org.gnome.Mutter.RemoteDesktop", session_.c_str(), "org.gnome.Mutter.RemoteDesktop.Session",
                         member, types, args...) != nullptr;
    }

    TestBus bus_;
    std::string session_;
    bool started_ = false;
};

}  // namespace fok::test
