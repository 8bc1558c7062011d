// Helpers for the tests against a real KWin (started by scripts/with-kwin):
// test windows by argument vector, and a session-bus connection of the
// test's own that asks KWin what a user or another program could: which
// scripts are loaded, which window to activate, who owns which name.
#pragma once

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/linux_backends.h"
#include "support/wait.h"
#include "utils/utf.h"
#include "wayland/wayland_test_support.h"

namespace fok::test {

// How many tries of one probe the tests look for by name; a probe that got
// its answer at once used the first.
inline constexpr int k_tries_looked_for = 32;

// A test window titled `title`; with `later` and `trigger`, it takes the
// title `later` once the file `trigger` exists.
inline std::vector<std::string> window(const std::string& title, const std::string& later = {},
                                       const std::string& trigger = {}) {
    std::vector<std::string> args{FOK_TEST_WINDOW, title};
    if (!trigger.empty()) {
        args.push_back(later);
        args.push_back(trigger);
    }
    return args;
}

class SessionBus {
public:
    SessionBus() {
        if (sd_bus_open_user(&bus_) < 0) bus_ = nullptr;
    }
    ~SessionBus() {
        for (const std::string& name : scripts_) call_kwin_b("unloadScript", name);
        for (const std::string& path : files_) std::remove(path.c_str());
        if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    explicit operator bool() const { return bus_ != nullptr; }
    sd_bus* get() const { return bus_; }

    std::string unique_name() const {
        const char* name = nullptr;
        return sd_bus_get_unique_name(bus_, &name) >= 0 && name != nullptr ? name : "";
    }

    bool script_loaded(const std::string& name) { return call_kwin_b("isScriptLoaded", name); }

    // Loads a script of the test's own by name, as another program would;
    // its id, -1 when KWin refused. Unloaded at the end.
    std::int32_t load_script(const std::string& path, const std::string& name) {
        const std::int32_t id = call_kwin_i("loadScript", path, name);
        if (id >= 0) scripts_.push_back(name);
        return id;
    }

    // The probe scripts that KWin has loaded for the connections
    // `connections` (by default this process's probes' connections now).
    std::vector<std::string> probe_scripts(const std::vector<std::string>& connections) {
        std::vector<std::string> loaded;
        for (const std::string& connection : connections) {
            const std::string prefix = std::string(kde::k_script_prefix) + connection + "-";
            for (int i = 0; i < k_tries_looked_for; ++i) {
                if (script_loaded(prefix + std::to_string(i))) loaded.push_back(prefix + std::to_string(i));
            }
        }
        return loaded;
    }
    std::vector<std::string> probe_scripts() { return probe_scripts(own_process_names()); }

    // Activates the window with the caption `caption` as a click would, by
    // a script of the test's own (KWin offers no other way in over D-Bus),
    // in the names of Plasma 5 or 6. The caption goes into the script as \u
    // escapes, so any title can be named. Scripts stay loaded until the end
    // (KWin runs them after the call returns).
    bool activate(const std::string& caption) {
        const auto units = utf8_to_utf16(caption);
        if (!units) {
            ADD_FAILURE() << "activate() takes UTF-8 captions only";
            return false;
        }
        std::string quoted;
        for (const char16_t u : *units) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
            quoted += escape;
        }
        const std::string name = "fokulator-test-activate-" + std::to_string(scripts_.size());
        const std::string path = ::testing::TempDir() + name + ".js";
        // Plasma 6 names the list and the active one anew.
        std::ofstream(path) << "var plasma6 = typeof workspace.windowList === 'function';\n"
                               "var windows = plasma6 ? workspace.windowList() : workspace.clientList();\n"
                               "for (var i = 0; i < windows.length; ++i) {\n"
                               "    if (windows[i].caption !== \""
                            << quoted
                            << "\") continue;\n"
                               "    if (plasma6) workspace.activeWindow = windows[i];\n"
                               "    else workspace.activeClient = windows[i];\n"
                               "}\n";
        files_.push_back(path);
        const std::int32_t id = call_kwin_i("loadScript", path, name);
        if (id < 0) return false;
        scripts_.push_back(name);
        // KWin 5.27 puts the script on the bus as /<id>, Plasma 6 as
        // /Scripting/Script<id>.
        for (const std::string& path : {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
            if (call(path.c_str(), "org.kde.kwin.Script", "run")) return true;
        }
        return false;
    }

    // The PID of the process on the other end of a bus name.
    std::uint32_t pid_of(const std::string& name) {
        sd_bus_message* reply = nullptr;
        std::uint32_t pid = 0;
        if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "GetConnectionUnixProcessID", nullptr, &reply, "s", name.c_str()) >= 0) {
            if (sd_bus_message_read(reply, "u", &pid) < 0) pid = 0;
        }
        sd_bus_message_unref(reply);
        return pid;
    }

    // The unique names of this process's other connections (the probes').
    std::vector<std::string> own_process_names() { return names_of_process(static_cast<std::uint32_t>(::getpid())); }

    // The unique names of the connections of the process `pid`, but this
    // one's.
    std::vector<std::string> names_of_process(std::uint32_t pid) {
        std::vector<std::string> names;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ListNames", nullptr, &reply, "") < 0) {
            return names;
        }
        std::vector<std::string> all;
        if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
            const char* name = nullptr;
            while (sd_bus_message_read(reply, "s", &name) > 0) all.emplace_back(name);
        }
        sd_bus_message_unref(reply);
        for (const std::string& name : all) {
            if (name.starts_with(':') && name != unique_name() && pid_of(name) == pid) {
                names.push_back(name);
            }
        }
        return names;
    }

private:
    bool call(const char* path, const char* interface, const char* member) {
        return sd_bus_call_method(bus_, "org.kde.KWin", path, interface, member, nullptr, nullptr, "") >= 0;
    }
    bool call_kwin_b(const char* member, const std::string& arg) {
        sd_bus_message* reply = nullptr;
        int value = 0;
        if (sd_bus_call_method(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", member, nullptr, &reply,
                               "s", arg.c_str()) >= 0) {
            if (sd_bus_message_read(reply, "b", &value) < 0) value = 0;
        }
        sd_bus_message_unref(reply);
        return value != 0;
    }
    std::int32_t call_kwin_i(const char* member, const std::string& a, const std::string& b) {
        sd_bus_message* reply = nullptr;
        std::int32_t value = -1;
        if (sd_bus_call_method(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", member, nullptr, &reply,
                               "ss", a.c_str(), b.c_str()) >= 0) {
            if (sd_bus_message_read(reply, "i", &value) < 0) value = -1;
        }
        sd_bus_message_unref(reply);
        return value;
    }

    sd_bus* bus_ = nullptr;
    std::vector<std::string> scripts_;
    std::vector<std::string> files_;
};

}  // namespace fok::test
