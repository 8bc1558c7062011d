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

#include "support/wait.h"
#include "utils/utf.h"
#include "wayland/wayland_test_support.h"

namespace fok::test {

// The probe's script names, as KWin lists them: this prefix, the PID, a
// dash and a number counted per process.
inline const std::string k_probe_script_prefix = "fokulator-active-window-";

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

    // The probe scripts of this process that KWin has loaded.
    std::vector<std::string> probe_scripts() {
        std::vector<std::string> loaded;
        const std::string prefix = k_probe_script_prefix + std::to_string(::getpid()) + "-";
        for (int i = 0; i < 64; ++i) {
            if (script_loaded(prefix + std::to_string(i))) loaded.push_back(prefix + std::to_string(i));
        }
        return loaded;
    }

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
    std::vector<std::string> own_process_names() {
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
            if (name.starts_with(':') && name != unique_name() &&
                pid_of(name) == static_cast<std::uint32_t>(::getpid())) {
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
