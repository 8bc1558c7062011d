// Foreground window title on wlroots compositors (sway, Hyprland, river, ...)
// through zwlr_foreign_toplevel_manager_v1 on a connection of its own: the
// compositor announces every toplevel with its title and state, and each
// change ends with "done", when it is taken over. The title of the activated
// toplevel is the answer, by the same rules as on X11.
//
// The compositor writes unasked, as fast as its windows change, and closes
// a client whose socket stays full: a thread of the probe's reads the
// connection the moment data comes and folds every event into a
// ToplevelFold, which keeps only what the latest "done" needs. The GUI thread only
// takes the answer, so a slow frame never leaves the socket full and a flood
// costs memory for one title per toplevel, not per event.
//
// A connection the compositor closes while the session goes on is made
// anew, a moment later and then less often, and the probe says so once;
// until then, and for good once the compositor is gone, the answer is none.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/linux_backends.h"
#include "platform/posix/fd_wake.h"
#include "platform/thread.h"
#include "platform/wayland/toplevel_fold.h"
#include "platform/wayland/wayland_connection.h"
#include "utils/utf.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace fok::wayland {
namespace {

using Clock = std::chrono::steady_clock;

// The newest version the installed protocol file describes.
constexpr std::uint32_t k_manager_version = 3;

// A compositor's deactivate-then-activate of a focus change arrives whole
// within the burst the descriptor watches of the other desktops wait for.
constexpr std::chrono::milliseconds k_burst = FdWake::k_burst;

// The first try to connect again comes soon, so that a dropped connection
// costs the user about a second; each failed try, or a connection dropped
// again soon after, doubles the wait up to the longest.
constexpr std::chrono::milliseconds k_first_retry{500};
constexpr std::chrono::milliseconds k_longest_retry{30000};
// A connection that lasted this long counts as good again.
constexpr std::chrono::seconds k_settled{10};

constexpr const char* k_regained_note =
    "Die Verbindung zum Compositor war kurz unterbrochen; die Zeit dazwischen zählt als „Unbekanntes Fenster“.";

using Fold = ToplevelFold<zwlr_foreign_toplevel_handle_v1*>;
static_assert(Fold::k_activated == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED);

// The toplevels of one connection, as of their latest "done". Used by one
// thread at a time.
class ToplevelList {
public:
    // Connects to `display_name` and reads the toplevels that exist; null
    // when that fails or the compositor lacks the protocol. A readable
    // `stop_fd` gives up.
    static std::unique_ptr<ToplevelList> open(const std::string& display_name, int stop_fd) {
        auto list = std::unique_ptr<ToplevelList>(new ToplevelList(display_name, stop_fd));
        // The toplevels that exist already, then their first "done".
        if (list->manager_ == nullptr || !list->connection_.roundtrip(stop_fd) ||
            !list->connection_.roundtrip(stop_fd)) {
            return nullptr;
        }
        return list;
    }

    ~ToplevelList() {
        forget_toplevels();
        if (manager_ != nullptr) {
            // Tells the compositor to send no more; the proxy alone has no
            // destructor request.
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
            if (connection_) wl_display_flush(connection_.display());
        }
    }
    ToplevelList(const ToplevelList&) = delete;
    ToplevelList& operator=(const ToplevelList&) = delete;

    Connection& connection() { return connection_; }

    // The raw title of the activated toplevel (see ToplevelFold).
    std::optional<std::string> activated_title() const { return toplevels_.activated_title(); }

private:
    ToplevelList(const std::string& display_name, int stop_fd) : connection_(display_name, stop_fd) {
        if (!connection_) return;
        const Global* g = connection_.find(zwlr_foreign_toplevel_manager_v1_interface.name);
        if (g == nullptr) return;
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(connection_.registry(), g->name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(g->version, k_manager_version)));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &k_manager_listener, this);
    }

    void forget_toplevels() {
        toplevels_.clear([](zwlr_foreign_toplevel_handle_v1* h) { zwlr_foreign_toplevel_handle_v1_destroy(h); });
    }

    static Fold::Toplevel& toplevel(void* data) { return *static_cast<Fold::Toplevel*>(data); }

    static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<ToplevelList*>(data);
        // The listener's data is the handle's user data: one per toplevel.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &k_handle_listener, &self->toplevels_.add(handle));
    }

    static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // No more toplevels will come; the known ones still send "closed".
        auto* self = static_cast<ToplevelList*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
        self->manager_ = nullptr;
    }

    static void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        Fold::title(toplevel(data), title);
    }
    static void on_app_id(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void on_output_enter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void on_output_leave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        Fold::state(toplevel(data), states->data, states->size);
    }
    static void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) { Fold::done(toplevel(data)); }
    static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* h) {
        Fold* fold = toplevel(data).owner;
        zwlr_foreign_toplevel_handle_v1_destroy(h);
        fold->closed(h);
    }
    static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener k_manager_listener{on_toplevel, on_finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener k_handle_listener{
        on_title, on_app_id, on_output_enter, on_output_leave, on_state, on_done, on_closed, on_parent};

    Connection connection_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    Fold toplevels_;
};

class WaylandForegroundProbe final : public ForegroundProbe {
public:
    WaylandForegroundProbe(std::string display_name, std::unique_ptr<ToplevelList> first)
        : display_name_(std::move(display_name)), published_(first->activated_title()) {
        if (pipe2(stop_, O_CLOEXEC) != 0) {
            stop_[0] = stop_[1] = -1;
            return;
        }
        reader_ = start_thread([this, list = std::move(first)]() mutable { read_for_ever(std::move(list)); });
    }

    ~WaylandForegroundProbe() override {
        if (reader_.joinable()) {
            const char byte = 0;
            while (write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
            }
            reader_.join();
        }
        for (int end : stop_) {
            if (end >= 0) close(end);
        }
    }
    WaylandForegroundProbe(const WaylandForegroundProbe&) = delete;
    WaylandForegroundProbe& operator=(const WaylandForegroundProbe&) = delete;

    bool usable() const { return reader_.joinable(); }

    std::optional<std::string> foreground_window_title() override {
        std::optional<std::string> raw;
        {
            std::lock_guard lock(mutex_);
            raw = published_;
            answered_ = raw;
            woken_ = false;
        }
        return raw ? title_from_utf8(*raw) : std::nullopt;
    }

    // The thread wakes the loop a moment after the answer changed, and once
    // until the loop has taken an answer, however often it changes before.
    void wake_on_change(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
        woken_ = false;
    }
    bool change_pending() override {
        std::lock_guard lock(mutex_);
        return published_ != answered_;
    }

    std::string take_note() override {
        std::lock_guard lock(mutex_);
        return std::exchange(note_, {});
    }

private:
    // The reading thread: reads one connection until it breaks, then makes
    // a new one, until the probe goes.
    void read_for_ever(std::unique_ptr<ToplevelList> list) {
        auto retry = k_first_retry;
        for (;;) {
            if (list) {
                const auto since = Clock::now();
                if (!read_until_broken(*list)) return;
                list.reset();
                if (publish(std::nullopt)) wake_loop();
                if (Clock::now() - since >= k_settled) retry = k_first_retry;
            }
            pollfd stop{stop_[0], POLLIN, 0};
            if (poll(&stop, 1, static_cast<int>(retry.count())) != 0) return;
            list = ToplevelList::open(display_name_, stop_[0]);
            if (list) {
                {
                    std::lock_guard lock(mutex_);
                    note_ = k_regained_note;
                }
                if (publish(list->activated_title())) wake_loop();
            } else {
                retry = std::min(retry * 2, k_longest_retry);
            }
        }
    }

    // False when asked to stop, true when the connection broke.
    bool read_until_broken(ToplevelList& list) {
        // When to wake the loop for a change; max: no change waits.
        Clock::time_point wake_at = Clock::time_point::max();
        for (;;) {
            int timeout = -1;
            if (wake_at != Clock::time_point::max()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wake_at - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            switch (list.connection().wait_and_read(stop_[0], timeout)) {
                case Connection::Wait::stopped:
                    return false;
                case Connection::Wait::broken:
                    return true;
                case Connection::Wait::read:
                case Connection::Wait::timed_out:
                    break;
            }
            if (publish(list.activated_title()) && wake_at == Clock::time_point::max()) {
                wake_at = Clock::now() + k_burst;
            }
            if (Clock::now() >= wake_at) {
                wake_at = Clock::time_point::max();
                wake_loop();
            }
        }
    }

    // True when the answer changed.
    bool publish(std::optional<std::string> raw) {
        std::lock_guard lock(mutex_);
        if (raw == published_) return false;
        published_ = std::move(raw);
        return true;
    }

    void wake_loop() {
        std::lock_guard lock(mutex_);
        // Under the lock, so that wake_on_change({}) returns with no call
        // running.
        if (wake_ && !woken_ && published_ != answered_) {
            woken_ = true;
            wake_();
        }
    }

    const std::string display_name_;
    int stop_[2] = {-1, -1};
    std::thread reader_;

    std::mutex mutex_;
    std::optional<std::string> published_;
    std::optional<std::string> answered_;
    std::string note_;
    std::function<void()> wake_;
    bool woken_ = false;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    const std::string name = session_display_name();
    auto first = ToplevelList::open(name, -1);
    if (!first) return nullptr;
    auto probe = std::make_unique<WaylandForegroundProbe>(name, std::move(first));
    if (!probe->usable()) return nullptr;
    return probe;
}

}  // namespace fok::wayland
