// Foreground window title on KDE Plasma (KWin) under Wayland. KWin tells a
// Wayland client nothing about other clients' windows, but a KWin script sees
// them all and may call out over D-Bus. So the probe exports one object on its
// own session-bus connection and has KWin run a small script that calls it
// with the caption whenever the active window or its caption changes. The
// answer is the last caption KWin sent, by the same rules as on X11.
// After start-up nothing waits: the calls are taken in pump(). When the bus
// breaks or KWin leaves it (taking the script along), the answer is none
// from then on.
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbus/session_bus.h"
#include "platform/linux/linux_backends.h"
#include "platform/posix/fd_wake.h"
#include "utils/utf.h"

namespace fok::kde {
namespace {

constexpr const char* k_kwin_name = "org.kde.KWin";
constexpr const char* k_scripting_path = "/Scripting";
constexpr const char* k_scripting_interface = "org.kde.kwin.Scripting";
constexpr const char* k_script_interface = "org.kde.kwin.Script";
constexpr const char* k_object_path = "/org/fokulator/ActiveWindow";
constexpr const char* k_object_interface = "org.fokulator.ActiveWindow";

// The script's first call is the proof that it runs: run's answer only says
// that KWin could read the file. A busy desktop at log-in may take a while,
// which start-up can afford once.
constexpr std::chrono::microseconds k_first_report_timeout{2'000'000};

// A unique name is ':' and dot-separated runs of [A-Za-z0-9_-]. Only such a
// name goes into the script, between double quotes, where none of these
// characters can end the string or start an escape.
bool is_plain_unique_name(std::string_view name) {
    if (name.size() < 2 || name.front() != ':') return false;
    for (char c : name.substr(1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// KWin 5.27's scripting names: workspace.activeClient, clientActivated
// (with null when no window is active), clientAdded, clientList() and each
// window's caption and captionChanged; Plasma 6 calls the first four
// activeWindow, windowActivated, windowAdded and windowList(). The caption of
// a window behind is not sent; its change only matters once it is activated,
// which sends it anyway.
std::string script_text(std::string_view unique_name) {
    std::string text;
    text += "(function () {\n";
    text += "    \"use strict\";\n";
    text += "    var service = \"";
    text += unique_name;
    text += "\";\n";
    text += "    var path = \"";
    text += k_object_path;
    text += "\";\n";
    text += "    var iface = \"";
    text += k_object_interface;
    text += "\";\n";
    text += R"js(    function report(window) {
        if (window && typeof window.caption === "string") {
            callDBus(service, path, iface, "Activated", window.caption);
        } else {
            callDBus(service, path, iface, "Cleared");
        }
    }
    function watch(window) {
        window.captionChanged.connect(function () {
            if (window.active) report(window);
        });
    }
    // Plasma 6 renamed clients to windows; whichever this KWin has.
    var plasma6 = typeof workspace.windowList === "function";
    var windows = plasma6 ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; ++i) watch(windows[i]);
    (plasma6 ? workspace.windowAdded : workspace.clientAdded).connect(watch);
    (plasma6 ? workspace.windowActivated : workspace.clientActivated).connect(report);
    report(plasma6 ? workspace.activeWindow : workspace.activeClient);
})();
)js";
    return text;
}

// The script as a file of our own, since KWin loads scripts by path. It is
// made where only this user may look ($XDG_RUNTIME_DIR) when there is one.
class ScriptFile {
public:
    explicit ScriptFile(const std::string& text) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = "/tmp";
        if (runtime != nullptr && runtime[0] == '/') {
            dir = runtime;
        } else if (tmp != nullptr && tmp[0] == '/') {
            dir = tmp;
        }
        std::string name = dir + "/fokulator-kwin-XXXXXX.js";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        // mkstemps never takes an existing name. The file is then made
        // readable for KWin, which may run under another account than this
        // process (a program started with sudo, or as root beside a test
        // session); it holds no secret, and only we may write it.
        const int fd = mkstemps(buffer.data(), 3);
        if (fd < 0) return;
        path_ = buffer.data();
        if (::fchmod(fd, 0644) != 0) {
            ::close(fd);
            remove();
            return;
        }
        std::string_view rest = text;
        bool written = true;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                written = false;
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        if (::close(fd) != 0) written = false;
        if (!written) remove();
    }
    ~ScriptFile() { remove(); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    bool exists() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    void remove() {
        if (path_.empty()) return;
        ::unlink(path_.c_str());
        path_.clear();
    }

private:
    std::string path_;
};

// One method call to KWin that waits for its answer, for start-up and the
// unloading at the end only; null on an error answer or none.
dbus::Message call_kwin(const dbus::SessionBus& bus, const std::string& kwin, const char* path, const char* interface,
                        const char* member, const char* arg1 = nullptr, const char* arg2 = nullptr) {
    const dbus::Message request = bus.method_call(kwin, path, interface, member);
    if (!request) return nullptr;
    if (arg1 != nullptr && sd_bus_message_append(request.get(), "s", arg1) < 0) return nullptr;
    if (arg2 != nullptr && sd_bus_message_append(request.get(), "s", arg2) < 0) return nullptr;
    return bus.call_and_wait(request);
}

std::atomic<unsigned> g_probe_count{0};

class KWinForegroundProbe final : public ForegroundProbe {
public:
    KWinForegroundProbe() : kwin_(bus_, k_kwin_name) {}
    KWinForegroundProbe(const KWinForegroundProbe&) = delete;
    KWinForegroundProbe& operator=(const KWinForegroundProbe&) = delete;

    ~KWinForegroundProbe() override {
        wake_.watch(-1, {});
        // While the script exists KWin keeps calling a name that is gone.
        if (loaded_ && bus_ && !gone_) {
            call_kwin(bus_, kwin_owner_, k_scripting_path, k_scripting_interface, "unloadScript", plugin_name_.c_str());
        }
    }

    // Everything up to the script's first report; false when any step fails.
    bool start() {
        if (!bus_) return false;
        const std::string own_name = bus_.unique_name();
        if (!is_plain_unique_name(own_name)) return false;
        // KWin leaving the bus ends the script with it; the owner watch
        // tells.
        kwin_owner_ = kwin_.name();
        if (kwin_owner_.empty()) return false;
        sd_bus_slot* object = nullptr;
        if (sd_bus_add_object_vtable(bus_.get(), &object, k_object_path, k_object_interface, k_vtable, this) < 0) {
            return false;
        }
        object_.reset(object);

        script_ = std::make_unique<ScriptFile>(script_text(own_name));
        if (!script_->exists()) return false;
        // Unique per process and probe: KWin refuses a name already loaded.
        plugin_name_ =
            "fokulator-active-window-" + std::to_string(::getpid()) + "-" + std::to_string(g_probe_count.fetch_add(1));
        dbus::Message reply = call_kwin(bus_, kwin_owner_, k_scripting_path, k_scripting_interface, "loadScript",
                                        script_->path().c_str(), plugin_name_.c_str());
        std::int32_t id = -1;
        if (!reply || sd_bus_message_read(reply.get(), "i", &id) < 0) id = -1;
        if (id < 0) return false;
        loaded_ = true;
        // KWin 5.27 puts each loaded script on the bus as /<id>, Plasma 6 as
        // /Scripting/Script<id>; running only ours leaves the desktop's other
        // scripts as they are (/Scripting's start would run every loaded one).
        bool running = false;
        for (const std::string& script_path :
             {"/" + std::to_string(id), std::string(k_scripting_path) + "/Script" + std::to_string(id)}) {
            running = call_kwin(bus_, kwin_owner_, script_path.c_str(), k_script_interface, "run") != nullptr;
            if (running) break;
        }
        if (!running) return false;

        const auto deadline = std::chrono::steady_clock::now() + k_first_report_timeout;
        while (!reported_) {
            if (!bus_.pump() || kwin_.name() != kwin_owner_) return false;
            if (reported_) break;
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (sd_bus_wait(bus_.get(), static_cast<std::uint64_t>(left.count())) < 0) return false;
        }
        return true;
    }

    std::optional<std::string> foreground_window_title() override { return wake_.answered(current()); }

    // KWin's script reports every change unasked: the bus's data wakes the
    // loop.
    void wake_on_change(std::function<void()> wake) override { wake_.watch(bus_.fd(), std::move(wake)); }
    // Calls left over from a pump that ran out of time make no socket
    // readable: they count as news, so the loop comes back for them.
    bool change_pending() override {
        const bool differs = wake_.differs(current());
        return differs || bus_.backlog();
    }

private:
    std::optional<std::string> current() {
        if (gone_) return std::nullopt;
        if (!bus_.pump() || kwin_.name() != kwin_owner_) gone_ = true;
        if (gone_) {
            title_.reset();
            return std::nullopt;
        }
        return title_;
    }

    static KWinForegroundProbe& self(void* data) { return *static_cast<KWinForegroundProbe*>(data); }

    // Only KWin's own connection may say what is in front; the object is on
    // the bus for anyone to call.
    bool from_kwin(sd_bus_message* m) const { return dbus::sent_by(m, kwin_owner_); }

    void took_report() {
        reported_ = true;
        // The script runs, so KWin has read the file. (KWin 5.27 reads it
        // while answering run, which nothing promises for later versions.)
        if (script_) script_->remove();
    }

    static int on_activated(sd_bus_message* m, void* data, sd_bus_error* error) {
        KWinForegroundProbe& p = self(data);
        if (!p.from_kwin(m)) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "only KWin reports here");
        const char* caption = nullptr;
        const int r = sd_bus_message_read(m, "s", &caption);
        if (r < 0) return r;
        p.title_ = title_from_utf8(caption != nullptr ? caption : "");
        p.took_report();
        return sd_bus_reply_method_return(m, "");
    }

    static int on_cleared(sd_bus_message* m, void* data, sd_bus_error* error) {
        KWinForegroundProbe& p = self(data);
        if (!p.from_kwin(m)) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "only KWin reports here");
        p.title_.reset();
        p.took_report();
        return sd_bus_reply_method_return(m, "");
    }

    // SD_BUS_VTABLE_UNPRIVILEGED: on any bus but the user's, sd-bus would ask
    // the caller for CAP_SYS_ADMIN, which KWin lacks; who may call is decided
    // in from_kwin instead.
    static constexpr sd_bus_vtable k_vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Activated", "s", "", on_activated, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Cleared", "", "", on_cleared, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    dbus::SessionBus bus_;
    // Who KWin is now, and who it was when the script was loaded.
    dbus::NameOwner kwin_;
    std::string kwin_owner_;
    std::string plugin_name_;
    std::unique_ptr<ScriptFile> script_;
    // Released before the bus: it holds callbacks into this object.
    dbus::Slot object_;
    bool loaded_ = false;
    bool reported_ = false;
    bool gone_ = false;
    std::optional<std::string> title_;
    AnswerWake wake_;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    auto probe = std::make_unique<KWinForegroundProbe>();
    if (!probe->start()) return nullptr;
    return probe;
}

}  // namespace fok::kde
