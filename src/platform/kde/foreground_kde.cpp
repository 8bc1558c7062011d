// Foreground window title on KDE Plasma (KWin) under Wayland. KWin tells a
// Wayland client nothing about other clients' windows, but a KWin script sees
// them all and may call out over D-Bus. So the probe exports one object on its
// own session-bus connection and has KWin run a small script that calls it
// with the caption whenever the active window or its caption changes. The
// answer is the last caption KWin sent, by the same rules as on X11.
// Every call to KWin is sent without waiting and its answer taken in pump().
// Start-up gives KWin a moment to answer; a KWin busy beyond that (a log-in
// that starts much at once) is asked again in the background, with a
// stand-in probe counting until the script reports. When the bus breaks or
// KWin leaves it after that (taking the script along), the answer is none
// from then on.
// A run that dies cannot unload its script, and KWin would keep calling a
// name that is gone, one more script per crash. So each script's name is
// noted in a folder of ours before it is loaded, and carries the bus name of
// the connection that loaded it: a later run, once its own script runs,
// unloads the scripts whose connection is no longer on the bus, and leaves a
// running instance's alone. The folder is the user's, not the bus's: a
// second session of the same user (a nested KWin on a bus of its own) notes
// its scripts there too, and a bus name only means something on its own bus,
// so each note names its bus as well and a run looks only at its bus's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

using Clock = std::chrono::steady_clock;

// At exit, the unloading of our scripts is waited for this long at most.
constexpr std::chrono::microseconds k_exit_wait{dbus::k_startup_timeout_us};

constexpr const char* k_waiting_note_x11 = "KWin antwortet noch nicht; bis dahin werden nur X11-Fenster erkannt.";
constexpr const char* k_waiting_note_none =
    "KWin antwortet noch nicht; bis dahin zählt die Zeit als „Unbekanntes Fenster“.";
constexpr const char* k_answering_note = "KWin antwortet jetzt; ab jetzt werden alle Fenstertitel erkannt.";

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
// which sends it anyway. Each report names the try that loaded the script
// (see KWinForegroundProbe::load), as text: KWin turns script numbers into
// whichever D-Bus type it likes.
std::string script_text(std::string_view unique_name, unsigned try_number) {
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
    text += "    var tryNumber = \"";
    text += std::to_string(try_number);
    text += "\";\n";
    text += R"js(    function report(window) {
        if (window && typeof window.caption === "string") {
            callDBus(service, path, iface, "Activated", tryNumber, window.caption);
        } else {
            callDBus(service, path, iface, "Cleared", tryNumber);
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

// Where our files go: where only this user may look ($XDG_RUNTIME_DIR) when
// there is one.
std::string own_folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    if (runtime != nullptr && runtime[0] == '/') return runtime;
    if (tmp != nullptr && tmp[0] == '/') return tmp;
    return "/tmp";
}

// The script as a file of our own, since KWin loads scripts by path.
class ScriptFile {
public:
    ScriptFile(const std::string& folder, const std::string& text) {
        std::string name = folder + "/fokulator-kwin-XXXXXX.js";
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

// The names of the scripts we may have loaded into KWin, one file each that
// holds the path of the script's file, in a folder only we may change.
// Written before the script is loaded, removed once KWin said it no longer
// has it; what a dead run left here is what the next one unloads and
// removes. Each file's name starts with the id of the bus the script's
// owner was on, and a ledger sees only its own bus's. Without the folder or
// the bus's id, nothing is noted.
class ScriptLedger {
public:
    ScriptLedger(const std::string& folder, const std::string& bus_id) : bus_prefix_(bus_id + "-") {
        if (bus_id.empty()) return;
        const std::string path = folder + "/fokulator-loaded-in-kwin";
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return;
        // In a shared /tmp someone else may have made it first, or put a
        // link there.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 0022) != 0) {
            ::close(fd);
            return;
        }
        fd_ = fd;
    }
    ~ScriptLedger() {
        if (fd_ >= 0) ::close(fd_);
    }
    ScriptLedger(const ScriptLedger&) = delete;
    ScriptLedger& operator=(const ScriptLedger&) = delete;

    void add(const std::string& name, std::string_view script_file) const {
        if (fd_ < 0) return;
        const int f = ::openat(fd_, entry(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (f < 0) return;
        while (!script_file.empty()) {
            const ssize_t n = ::write(f, script_file.data(), script_file.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            script_file.remove_prefix(static_cast<std::size_t>(n));
        }
        ::close(f);
    }
    // The path noted for `name`; empty when none.
    std::string script_file(const std::string& name) const {
        std::string path;
        if (fd_ < 0) return path;
        const int f = ::openat(fd_, entry(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (f < 0) return path;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(f, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || path.size() > sizeof buffer) break;
            path.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(f);
        return path;
    }
    void remove(const std::string& name) const {
        if (fd_ >= 0 && !name.empty()) ::unlinkat(fd_, entry(name).c_str(), 0);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        if (fd_ < 0) return found;
        const int fd = ::dup(fd_);
        if (fd < 0) return found;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return found;
        }
        ::rewinddir(dir);
        while (const dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (!name.starts_with(bus_prefix_)) continue;
            name.remove_prefix(bus_prefix_.size());
            if (name.starts_with(k_script_prefix)) found.emplace_back(name);
        }
        ::closedir(dir);
        return found;
    }

private:
    std::string entry(const std::string& name) const { return bus_prefix_ + name; }

    std::string bus_prefix_;
    int fd_ = -1;
};

// The bus's own id, which every connection to it is told alike (sd-bus's
// server id differs between the addresses one bus listens on); empty when
// the bus did not say.
std::string bus_id(const dbus::SessionBus& bus) {
    const dbus::Message request =
        bus.method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
    if (!request) return {};
    const dbus::Message reply = bus.call_and_wait(request);
    const char* id = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "s", &id) < 0 || id == nullptr) return {};
    // Only such a name goes into a file name.
    const std::string_view text = id;
    if (text.empty() || text.size() > 64) return {};
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    }
    return std::string(text);
}

// Whether `path` names a script file as ScriptFile makes them in `folder`,
// and nothing else: what the ledger holds is only unlinked when it is.
bool is_script_file_in(const std::string& folder, std::string_view path) {
    const std::string start = folder + "/fokulator-kwin-";
    if (!path.starts_with(start) || !path.ends_with(".js")) return false;
    const std::string_view random = path.substr(start.size(), path.size() - start.size() - 3);
    if (random.size() != 6) return false;
    for (char c : random) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain) return false;
    }
    return true;
}

// The connection that loaded the script `name`, when the name is one of
// ours: the prefix, a unique name, a dash and digits.
std::optional<std::string> script_owner(std::string_view name) {
    if (!name.starts_with(k_script_prefix)) return std::nullopt;
    name.remove_prefix(k_script_prefix.size());
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
    for (char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const std::string_view owner = name.substr(0, dash);
    if (!is_plain_unique_name(owner)) return std::nullopt;
    return std::string(owner);
}

// Whether a connection is on the bus; the bus itself answers this. When the
// question fails, the connection counts as there: a script is unloaded only
// when its owner is known to be gone.
bool on_the_bus(const dbus::SessionBus& bus, const std::string& unique_name) {
    const dbus::Message request =
        bus.method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner");
    if (!request || sd_bus_message_append(request.get(), "s", unique_name.c_str()) < 0) return true;
    const dbus::Message reply = bus.call_and_wait(request);
    int has = 1;
    if (!reply || sd_bus_message_read(reply.get(), "b", &has) < 0) return true;
    return has != 0;
}

// One call to KWin on its way, and how it ended once it has.
struct Call {
    dbus::Slot slot;
    bool done = false;
    bool ok = false;
    // No answer in time (sd-bus's own), rather than an error KWin sent.
    bool timed_out = false;
    // loadScript's answer, -1 for any other.
    std::int32_t id = -1;
    // The script an unloadScript call is about.
    std::string script;

    void reset() {
        slot.reset();
        done = ok = timed_out = false;
        id = -1;
    }

    static int on_reply(sd_bus_message* m, void* data, sd_bus_error*) {
        Call& c = *static_cast<Call*>(data);
        c.done = true;
        if (sd_bus_message_is_method_error(m, nullptr)) {
            c.timed_out = sd_bus_message_is_method_error(m, SD_BUS_ERROR_NO_REPLY) ||
                          sd_bus_message_is_method_error(m, SD_BUS_ERROR_TIMEOUT);
            return 0;
        }
        c.ok = true;
        if (sd_bus_message_has_signature(m, "i")) {
            std::int32_t id = -1;
            if (sd_bus_message_read(m, "i", &id) >= 0) c.id = id;
        }
        return 0;
    }
};

std::uint64_t in_us(std::chrono::milliseconds d) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

class KWinForegroundProbe final : public ForegroundProbe {
public:
    explicit KWinForegroundProbe(std::function<std::unique_ptr<ForegroundProbe>()> stand_in)
        : kwin_(bus_, k_kwin_name), make_stand_in_(std::move(stand_in)) {}
    KWinForegroundProbe(const KWinForegroundProbe&) = delete;
    KWinForegroundProbe& operator=(const KWinForegroundProbe&) = delete;

    ~KWinForegroundProbe() override {
        wake_.watch(-1, {});
        if (stand_in_) stand_in_->wake_on_change({});
        load_.reset();
        for (Call& run : run_) run.reset();
        if (!bus_) return;
        if (gone_) {
            // KWin left the bus and took our scripts along.
            for (const std::string& name : loaded_) ledger_->remove(name);
            return;
        }
        // While a script exists KWin keeps calling a name that is gone.
        for (const std::string& name : loaded_) unload(name);
        const auto deadline = Clock::now() + k_exit_wait;
        while (!unloads_.empty()) {
            if (!bus_.pump()) return;
            take_unload_answers();
            if (unloads_.empty()) return;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) return;
            if (sd_bus_wait(bus_.get(), static_cast<std::uint64_t>(left.count())) < 0) return;
        }
    }

    // Up to the script's first report, for k_first_report_timeout at most;
    // false when KWin cannot be asked at all.
    bool start() {
        if (!bus_) return false;
        own_name_ = bus_.unique_name();
        if (!is_plain_unique_name(own_name_)) return false;
        // KWin leaving the bus ends the script with it; the owner watch
        // tells.
        kwin_owner_ = kwin_.name();
        if (kwin_owner_.empty()) return false;
        sd_bus_slot* object = nullptr;
        if (sd_bus_add_object_vtable(bus_.get(), &object, k_object_path, k_object_interface, k_vtable, this) < 0) {
            return false;
        }
        object_.reset(object);

        folder_ = own_folder();
        // A folder that takes no script now will take none later either.
        if (!ScriptFile(folder_, script_text(own_name_, 0)).exists()) return false;
        ledger_ = std::make_unique<ScriptLedger>(folder_, bus_id(bus_));

        const auto deadline = Clock::now() + k_first_report_timeout;
        next_try_ = Clock::now();
        for (;;) {
            advance();
            if (answering_) return true;
            if (gone_) return false;
            const auto now = Clock::now();
            if (now >= deadline) break;
            const auto until = std::min(deadline, std::max(now, next_step()));
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now);
            if (sd_bus_wait(bus_.get(), static_cast<std::uint64_t>(std::max<std::int64_t>(0, left.count()))) < 0) {
                return false;
            }
        }
        // KWin is slow to answer: count what can be seen meanwhile, and take
        // over once it does.
        waited_ = true;
        if (make_stand_in_) stand_in_ = make_stand_in_();
        note_ = stand_in_ ? k_waiting_note_x11 : k_waiting_note_none;
        return true;
    }

    std::optional<std::string> foreground_window_title() override {
        advance();
        if (answering_) return wake_.answered(gone_ ? std::nullopt : title_);
        return wake_.answered(stand_in_ ? stand_in_->foreground_window_title() : std::nullopt);
    }

    // KWin's script reports every change unasked: the bus's data wakes the
    // loop, as KWin's answers do while it is waited for.
    void wake_on_change(std::function<void()> wake) override {
        wake_.watch(bus_.fd(), wake);
        if (stand_in_) stand_in_->wake_on_change(std::move(wake));
    }
    // Calls left over from a pump that ran out of time make no socket
    // readable: they count as news, so the loop comes back for them.
    bool change_pending() override {
        advance();
        if (answering_) return wake_.differs(gone_ ? std::nullopt : title_) || bus_.backlog();
        // Only to arm the watch again: the stand-in knows what changed.
        (void)wake_.differs(std::nullopt);
        return (stand_in_ && stand_in_->change_pending()) || bus_.backlog();
    }

    std::string take_note() override { return std::exchange(note_, {}); }

private:
    enum class Step { waiting, loading, running, ran };

    // Takes what the bus brought and moves the asking on; never waits.
    void advance() {
        if (gone_) return;
        if (!bus_.pump() || kwin_.name() != kwin_owner_) {
            gone_ = true;
            title_.reset();
            load_.reset();
            for (Call& run : run_) run.reset();
            return;
        }
        take_unload_answers();
        if (answering_) return;
        const auto now = Clock::now();
        switch (step_) {
            case Step::waiting:
                if (now >= next_try_) load();
                break;
            case Step::loading:
                if (!load_.done) break;
                if (load_.ok && load_.id >= 0) {
                    script_id_ = load_.id;
                    run();
                } else {
                    if (!load_.timed_out) forget_refused_try(false);
                    failed(load_.timed_out);
                }
                break;
            case Step::running:
                if (run_[0].ok || run_[1].ok) {
                    step_ = Step::ran;
                    ran_at_ = now;
                } else if (run_[0].done && run_[1].done) {
                    if (run_[0].timed_out || run_[1].timed_out) {
                        // Running a running script does nothing: ask again.
                        patience_ = std::min(patience_ * 2, k_longest_patience);
                        run();
                    } else {
                        forget_refused_try(true);
                        failed(false);
                    }
                }
                break;
            case Step::ran:
                // KWin 5.27 and 6 number a new script by how many it holds,
                // so after an unloading (a crash's script, or another
                // program's) the number can be one that a loaded script
                // still has: run then runs that one, and ours never. Such a
                // script stays loaded until ours runs, so that the next try
                // gets a new number.
                if (now >= ran_at_ + patience_) failed(true);
                break;
        }
        if (reported_) take_over();
    }

    // When advance() has something to do by the clock; max when only an
    // answer moves it on.
    Clock::time_point next_step() const {
        if (step_ == Step::waiting) return next_try_;
        if (step_ == Step::ran) return ran_at_ + patience_;
        return Clock::time_point::max();
    }

    // A call unanswered in time is sent again at once, since the waiting
    // was done; after an error answer KWin is given as long before the next.
    void failed(bool timed_out) {
        patience_ = std::min(patience_ * 2, k_longest_patience);
        next_try_ = Clock::now() + (timed_out ? std::chrono::milliseconds(0) : patience_);
        step_ = Step::waiting;
    }

    // A name of its own for every try: KWin may still take a call we gave
    // up on, and refuses a name it has.
    void load() {
        const unsigned number = tries_++;
        auto& file = scripts_.emplace_back(std::make_unique<ScriptFile>(folder_, script_text(own_name_, number)));
        if (!file->exists()) {
            scripts_.pop_back();
            failed(false);
            return;
        }
        const std::string name = script_name(number);
        ledger_->add(name, file->path());
        loaded_.push_back(name);
        step_ = Step::loading;
        if (!send(load_, k_scripting_path, k_scripting_interface, "loadScript", file->path(), name)) {
            forget_refused_try(false);
            failed(false);
        }
    }

    // The latest try, which KWin refused (or which never left). A KWin that
    // keeps refusing is asked all day, so nothing of such a try may stay: its
    // file (KWin will not read it), its note and its name. A try that loaded
    // but would not run is unloaded, its note going once KWin says so; one
    // that KWin refused to load has no script of ours in KWin (a name KWin
    // has already is someone else's). Tries that got no answer stay: KWin
    // may still take them, and its numbering (see advance) needs them kept.
    void forget_refused_try(bool loaded) {
        if (!scripts_.empty()) scripts_.pop_back();
        if (loaded_.empty()) return;
        const std::string name = std::move(loaded_.back());
        loaded_.pop_back();
        if (loaded) {
            unload(name);
        } else {
            ledger_->remove(name);
        }
    }

    std::string script_name(unsigned try_number) const {
        return std::string(k_script_prefix) + own_name_ + "-" + std::to_string(try_number);
    }

    // KWin 5.27 puts each loaded script on the bus as /<id>, Plasma 6 as
    // /Scripting/Script<id>; running only ours leaves the desktop's other
    // scripts as they are (/Scripting's start would run every loaded one).
    void run() {
        step_ = Step::running;
        // Appended, not `"/" + to_string(...)`: GCC 12 at -O3 takes that
        // operator+ for an overlapping copy and warns (-Wrestrict).
        std::string paths[2] = {"/", std::string(k_scripting_path) + "/Script"};
        for (std::string& path : paths) path += std::to_string(script_id_);
        bool sent = false;
        for (int i = 0; i < 2; ++i) sent = send(run_[i], paths[i].c_str(), k_script_interface, "run") || sent;
        if (!sent) failed(false);
    }

    void take_over() {
        answering_ = true;
        load_.reset();
        for (Call& run : run_) run.reset();
        if (stand_in_) {
            stand_in_->wake_on_change({});
            stand_in_.reset();
        }
        if (waited_) note_ = k_answering_note;
        // The script runs, so KWin has read its file. (KWin 5.27 reads it
        // while answering run, which nothing promises for later versions.)
        scripts_.clear();
        // Tries KWin took after we gave up on them, or whose number it gave
        // twice. Only now, since an unloading makes KWin give a number twice.
        const std::string running = script_name(running_try_);
        for (const std::string& name : loaded_) {
            if (name != running) unload(name);
        }
        loaded_ = {running};
        unload_scripts_of_dead_runs();
    }

    // A run killed before its script ran leaves the files of its tries as
    // well.
    void unload_scripts_of_dead_runs() {
        for (const std::string& name : ledger_->names()) {
            const auto owner = script_owner(name);
            if (!owner || *owner == own_name_ || on_the_bus(bus_, *owner)) continue;
            const std::string file = ledger_->script_file(name);
            if (is_script_file_in(folder_, file)) ::unlink(file.c_str());
            unload(name);
        }
    }

    void unload(const std::string& name) {
        Call& call = unloads_.emplace_back();
        call.script = name;
        if (!send(call, k_scripting_path, k_scripting_interface, "unloadScript", name)) unloads_.pop_back();
    }

    // KWin has no script by that name any more, whether it just unloaded
    // it or never had it.
    void take_unload_answers() {
        for (auto it = unloads_.begin(); it != unloads_.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            if (it->ok) ledger_->remove(it->script);
            it = unloads_.erase(it);
        }
    }

    bool send(Call& call, const char* path, const char* interface, const char* member, const std::string& arg1 = {},
              const std::string& arg2 = {}) {
        call.reset();
        const dbus::Message request = bus_.method_call(kwin_owner_, path, interface, member);
        if (!request) return false;
        if (!arg1.empty() && sd_bus_message_append(request.get(), "s", arg1.c_str()) < 0) return false;
        if (!arg2.empty() && sd_bus_message_append(request.get(), "s", arg2.c_str()) < 0) return false;
        call.slot = bus_.call_async(request, &Call::on_reply, &call, in_us(patience_));
        return call.slot != nullptr;
    }

    static KWinForegroundProbe& self(void* data) { return *static_cast<KWinForegroundProbe*>(data); }

    // Only KWin's own connection may say what is in front; the object is on
    // the bus for anyone to call.
    bool from_kwin(sd_bus_message* m) const { return dbus::sent_by(m, kwin_owner_); }

    // Whether a report of the try `number` is the answer: the first script
    // that reports is the one kept; another that runs as well (a try given
    // up on that KWin ran after all) is heard no more.
    bool heard(const char* number) {
        if (number == nullptr) return false;
        unsigned n = 0;
        for (const char* c = number; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9' || n > 100'000'000) return false;
            n = n * 10 + static_cast<unsigned>(*c - '0');
        }
        if (n >= tries_) return false;
        if (!reported_) {
            reported_ = true;
            running_try_ = n;
        }
        return n == running_try_;
    }

    static int on_activated(sd_bus_message* m, void* data, sd_bus_error* error) {
        KWinForegroundProbe& p = self(data);
        if (!p.from_kwin(m)) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "only KWin reports here");
        const char* number = nullptr;
        const char* caption = nullptr;
        const int r = sd_bus_message_read(m, "ss", &number, &caption);
        if (r < 0) return r;
        if (p.heard(number)) p.title_ = title_from_utf8(caption != nullptr ? caption : "");
        return sd_bus_reply_method_return(m, "");
    }

    static int on_cleared(sd_bus_message* m, void* data, sd_bus_error* error) {
        KWinForegroundProbe& p = self(data);
        if (!p.from_kwin(m)) return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "only KWin reports here");
        const char* number = nullptr;
        const int r = sd_bus_message_read(m, "s", &number);
        if (r < 0) return r;
        if (p.heard(number)) p.title_.reset();
        return sd_bus_reply_method_return(m, "");
    }

    // SD_BUS_VTABLE_UNPRIVILEGED: on any bus but the user's, sd-bus would ask
    // the caller for CAP_SYS_ADMIN, which KWin lacks; who may call is decided
    // in from_kwin instead.
    static constexpr sd_bus_vtable k_vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Activated", "ss", "", on_activated, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Cleared", "s", "", on_cleared, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    dbus::SessionBus bus_;
    // Who KWin is now, and who it was when the script was loaded.
    dbus::NameOwner kwin_;
    std::string kwin_owner_;
    std::string own_name_;
    std::function<std::unique_ptr<ForegroundProbe>()> make_stand_in_;
    std::unique_ptr<ForegroundProbe> stand_in_;
    std::string folder_;
    // The files of the tries under way, until one runs.
    std::vector<std::unique_ptr<ScriptFile>> scripts_;
    std::unique_ptr<ScriptLedger> ledger_;

    Step step_ = Step::waiting;
    Clock::time_point next_try_{};
    std::chrono::milliseconds patience_ = k_first_patience;
    unsigned tries_ = 0;
    std::int32_t script_id_ = -1;
    Clock::time_point ran_at_{};
    // The try whose script reports, and every name KWin may have loaded for
    // us.
    unsigned running_try_ = 0;
    std::vector<std::string> loaded_;
    // Whether start-up gave up waiting, so taking over is news to the user.
    bool waited_ = false;
    bool reported_ = false;
    bool answering_ = false;
    bool gone_ = false;
    std::optional<std::string> title_;
    std::string note_;
    AnswerWake wake_;

    // Released before the bus: they hold callbacks into this object.
    Call load_;
    Call run_[2];
    std::list<Call> unloads_;
    dbus::Slot object_;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe(
    std::function<std::unique_ptr<ForegroundProbe>()> until_kwin_answers) {
    auto probe = std::make_unique<KWinForegroundProbe>(std::move(until_kwin_answers));
    if (!probe->start()) return nullptr;
    return probe;
}

}  // namespace fok::kde
