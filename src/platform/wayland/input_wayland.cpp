// Global input on Wayland, where no client may see another's input: the
// compositor's idle notification with a 1 s timeout says whether the user is
// active. While active, every reading differs from the one before; while
// idle, readings stay equal. No position, buttons or keys are known (0, 0,
// none, empty list).
//
// Which notification: ext_idle_notifier_v1's input notification where the
// compositor offers version 2 (not yet sway 1.10 nor KWin 6.3), which
// follows input alone whatever idle inhibitors (a playing video) say.
// Otherwise the older notification of the same protocol, else
// org_kde_kwin_idle: both stop while an inhibitor is in force, and sway 1.7
// and KWin 5.27 then send nothing at all, so the state they had when the
// inhibitor came would stay, idle or active, until it goes. There a canary
// tells an inhibitor apart: a fresh notification with a very short timeout,
// made anew at every verdict, goes idle within a moment unless input keeps
// coming or the compositor holds idle off. Either way the user then counts
// as active: while an inhibitor holds, input cannot be told from none, and a
// pause that input should end must not last.
//
// The error against X11: activity is still counted until the compositor says
// idle, up to 1 s after the last real input (plus one reading interval), so a
// pause comes at most about 1 s after it would on X11. A held key does not
// keep the compositor awake; it pauses as it does on X11, where auto-repeat
// does not count either. An input whose resumed and idle both arrive between
// two readings still counts, as each "resumed" advances the serial.
//
// A connection the compositor closes while the session goes on is made anew
// at a reading a moment later, then less often; until then readings stay
// equal, so a long gap pauses as idle would.
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/linux/linux_backends.h"
#include "platform/wayland/wayland_connection.h"

namespace fok::wayland {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto k_idle_timeout_ms = static_cast<std::uint32_t>(k_idle_after.count());

// The canary's timeout: short enough that a pause between two keys lets it
// go idle well within its verdict time (readings come at least once a second,
// so its verdict is mostly the next reading's).
constexpr std::uint32_t k_canary_timeout_ms = 20;

// As the foreground probe's: soon, then less often.
constexpr std::chrono::milliseconds k_first_retry{500};
constexpr std::chrono::milliseconds k_longest_retry{30000};

// The notifier's request that ignores inhibitors, which came with version 2.
constexpr std::uint32_t k_input_notifier_version = 2;
constexpr std::uint32_t k_get_input_idle_notification = 2;

// The notifier's interface at version 2. Debian 12's wayland-protocols (1.31)
// describes only version 1; the added request takes the same arguments as
// get_idle_notification (a new notification, the timeout, the seat) and the
// notification object gained nothing, so the installed description is
// extended by that one request. Where the installed file knows version 2, its
// own description is taken.
const wl_interface& notifier_interface() {
    const wl_interface& installed = ext_idle_notifier_v1_interface;
    if (installed.version >= static_cast<int>(k_input_notifier_version) &&
        installed.method_count > static_cast<int>(k_get_input_idle_notification) &&
        std::strcmp(installed.methods[k_get_input_idle_notification].name, "get_input_idle_notification") == 0) {
        return installed;
    }
    static const wl_interface* argument_types[] = {&ext_idle_notification_v1_interface, nullptr, &wl_seat_interface};
    static const wl_message requests[] = {
        installed.methods[0],
        installed.methods[1],
        {"get_input_idle_notification", "2nuo", argument_types},
    };
    static const wl_interface extended{installed.name, static_cast<int>(k_input_notifier_version), 3, requests, 0,
                                       nullptr};
    return extended;
}

// One idle notification or KDE idle timeout and what it said.
class Notification {
public:
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    ~Notification() {
        if (ext_ != nullptr) ext_idle_notification_v1_destroy(ext_);
        if (kde_ != nullptr) org_kde_kwin_idle_timeout_release(kde_);
    }

    static std::unique_ptr<Notification> ext(ext_idle_notification_v1* made) {
        auto n = std::unique_ptr<Notification>(new Notification);
        n->ext_ = made;
        ext_idle_notification_v1_add_listener(made, &k_ext_listener, n.get());
        return n;
    }
    static std::unique_ptr<Notification> kde(org_kde_kwin_idle_timeout* made) {
        auto n = std::unique_ptr<Notification>(new Notification);
        n->kde_ = made;
        org_kde_kwin_idle_timeout_add_listener(made, &k_kde_listener, n.get());
        return n;
    }

    bool idle() const { return idle_; }
    bool ever_idle() const { return ever_idle_; }
    // How many times the user came back from idle.
    std::uint64_t resumes() const { return resumes_; }

private:
    Notification() = default;

    static void on_idle(void* data) {
        auto* self = static_cast<Notification*>(data);
        self->idle_ = true;
        self->ever_idle_ = true;
    }
    static void on_resumed(void* data) {
        auto* self = static_cast<Notification*>(data);
        self->idle_ = false;
        ++self->resumes_;
    }
    static void on_ext_idled(void* data, ext_idle_notification_v1*) { on_idle(data); }
    static void on_ext_resumed(void* data, ext_idle_notification_v1*) { on_resumed(data); }
    static void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) { on_idle(data); }
    static void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) { on_resumed(data); }

    static constexpr ext_idle_notification_v1_listener k_ext_listener{on_ext_idled, on_ext_resumed};
    static constexpr org_kde_kwin_idle_timeout_listener k_kde_listener{on_kde_idle, on_kde_resumed};

    ext_idle_notification_v1* ext_ = nullptr;
    org_kde_kwin_idle_timeout* kde_ = nullptr;
    // Active until the compositor first says otherwise, one timeout later.
    bool idle_ = false;
    bool ever_idle_ = false;
    std::uint64_t resumes_ = 0;
};

// The compositor's idle notification on one connection.
class IdleWatch {
public:
    // Null when the compositor cannot be reached or offers no idle
    // notification.
    static std::unique_ptr<IdleWatch> open(const std::string& display_name) {
        auto watch = std::unique_ptr<IdleWatch>(new IdleWatch(display_name));
        if (!watch->usable()) return nullptr;
        return watch;
    }

    ~IdleWatch() {
        canary_.reset();
        main_.reset();
        if (ext_notifier_ != nullptr) ext_idle_notifier_v1_destroy(ext_notifier_);
        if (kde_idle_ != nullptr) org_kde_kwin_idle_destroy(kde_idle_);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
    }
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Reads what came; false once the connection broke.
    bool pump() {
        if (!connection_.pump()) return false;
        if (!follows_input_) tend_canary();
        return true;
    }
    bool idle() const { return main_->idle() && !held_; }
    // How many times the user came back from idle on this connection.
    std::uint64_t resumes() const { return main_->resumes(); }

private:
    explicit IdleWatch(const std::string& display_name) : connection_(display_name) {
        if (!connection_) return;
        const Global* seat = connection_.find(wl_seat_interface.name);
        if (seat == nullptr) return;
        seat_ = static_cast<wl_seat*>(wl_registry_bind(connection_.registry(), seat->name, &wl_seat_interface, 1));
        if (const Global* g = connection_.find(ext_idle_notifier_v1_interface.name)) {
            const std::uint32_t version = std::min(g->version, k_input_notifier_version);
            ext_notifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(connection_.registry(), g->name, &notifier_interface(), version));
            follows_input_ = version >= k_input_notifier_version;
        } else if (const Global* k = connection_.find(org_kde_kwin_idle_interface.name)) {
            kde_idle_ = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(connection_.registry(), k->name, &org_kde_kwin_idle_interface, 1));
        }
        main_ = notification(k_idle_timeout_ms, follows_input_);
        connection_.roundtrip();
    }

    bool usable() const { return main_ != nullptr && connection_; }

    std::unique_ptr<Notification> notification(std::uint32_t timeout_ms, bool input_only) {
        if (ext_notifier_ != nullptr) {
            auto* proxy = reinterpret_cast<wl_proxy*>(ext_notifier_);
            if (input_only) {
                return Notification::ext(reinterpret_cast<ext_idle_notification_v1*>(
                    wl_proxy_marshal_flags(proxy, k_get_input_idle_notification, &ext_idle_notification_v1_interface,
                                           wl_proxy_get_version(proxy), 0, nullptr, timeout_ms, seat_)));
            }
            return Notification::ext(ext_idle_notifier_v1_get_idle_notification(ext_notifier_, timeout_ms, seat_));
        }
        if (kde_idle_ != nullptr) {
            return Notification::kde(org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, timeout_ms));
        }
        return nullptr;
    }

    // Takes the canary's verdict once it has had its time, and makes the next.
    void tend_canary() {
        const auto now = Clock::now();
        if (canary_ && now - canary_made_ < k_canary_verdict) return;
        if (canary_) held_ = !canary_->ever_idle();
        canary_ = notification(k_canary_timeout_ms, false);
        canary_made_ = now;
    }

    Connection connection_;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* ext_notifier_ = nullptr;
    org_kde_kwin_idle* kde_idle_ = nullptr;
    // Whether the main notification ignores inhibitors; without that, the
    // canary runs.
    bool follows_input_ = false;
    std::unique_ptr<Notification> main_;
    std::unique_ptr<Notification> canary_;
    Clock::time_point canary_made_;
    // The last canary never went idle: input without a pause, or an
    // inhibitor.
    bool held_ = false;
};

class WaylandInputReader final : public InputReader {
public:
    WaylandInputReader(std::string display_name, std::unique_ptr<IdleWatch> watch)
        : display_name_(std::move(display_name)), watch_(std::move(watch)) {}

    MouseState read_mouse() override {
        // Without a compositor nothing is known: readings stay equal, as on
        // X11 without a display.
        if (watched()) {
            serial_ += watch_->resumes() - resumes_seen_;
            resumes_seen_ = watch_->resumes();
            if (!watch_->idle()) ++serial_;
        }
        MouseState state;
        state.event_serial = serial_;
        return state;
    }

    KeyList read_keys() override {
        watched();
        return {};
    }

private:
    // Reads the watch, or makes it anew when its time has come; false while
    // there is none.
    bool watched() {
        if (watch_ && watch_->pump()) return true;
        const auto now = Clock::now();
        if (watch_) {
            watch_.reset();
            next_try_ = now + retry_;
            return false;
        }
        if (now < next_try_) return false;
        watch_ = IdleWatch::open(display_name_);
        resumes_seen_ = 0;
        if (watch_) {
            retry_ = k_first_retry;
            return watch_->pump();
        }
        retry_ = std::min(retry_ * 2, k_longest_retry);
        next_try_ = now + retry_;
        return false;
    }

    const std::string display_name_;
    std::unique_ptr<IdleWatch> watch_;
    std::chrono::milliseconds retry_ = k_first_retry;
    Clock::time_point next_try_;
    std::uint64_t resumes_seen_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace

std::unique_ptr<InputReader> make_input_reader() {
    const std::string name = session_display_name();
    auto watch = IdleWatch::open(name);
    if (!watch) return nullptr;
    return std::make_unique<WaylandInputReader>(name, std::move(watch));
}

}  // namespace fok::wayland
