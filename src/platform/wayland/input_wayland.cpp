// Global input on Wayland, where no client may see another's input: the
// compositor's idle notification (ext_idle_notifier_v1 when offered, else
// org_kde_kwin_idle) with a 1 s timeout says whether the user is active. While
// active, every reading differs from the one before; while idle, readings stay
// equal. No position, buttons or keys are known (0, 0, none, empty list).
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
#include <memory>
#include <string>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/linux/linux_backends.h"
#include "platform/wayland/wayland_connection.h"

namespace fok::wayland {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t k_idle_timeout_ms = 1000;

// As the foreground probe's: soon, then less often.
constexpr std::chrono::milliseconds k_first_retry{500};
constexpr std::chrono::milliseconds k_longest_retry{30000};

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
        if (ext_notification_ != nullptr) ext_idle_notification_v1_destroy(ext_notification_);
        if (ext_notifier_ != nullptr) ext_idle_notifier_v1_destroy(ext_notifier_);
        if (kde_timeout_ != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout_);
        if (kde_idle_ != nullptr) org_kde_kwin_idle_destroy(kde_idle_);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
    }
    IdleWatch(const IdleWatch&) = delete;
    IdleWatch& operator=(const IdleWatch&) = delete;

    // Reads what came; false once the connection broke.
    bool pump() { return connection_.pump(); }
    bool idle() const { return idle_; }
    // How many times the user came back from idle on this connection.
    std::uint64_t resumes() const { return resumes_; }

private:
    explicit IdleWatch(const std::string& display_name) : connection_(display_name) {
        if (!connection_) return;
        const Global* seat = connection_.find(wl_seat_interface.name);
        if (seat == nullptr) return;
        seat_ = static_cast<wl_seat*>(wl_registry_bind(connection_.registry(), seat->name, &wl_seat_interface, 1));
        // Version 1, the only one the installed protocol file knows. Like the
        // KDE protocol, it lets an idle inhibitor (a playing video) hold idle
        // off, so watching without input counts as activity, unlike on X11;
        // version 2's input-only notification would not.
        if (const Global* g = connection_.find(ext_idle_notifier_v1_interface.name)) {
            ext_notifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(connection_.registry(), g->name, &ext_idle_notifier_v1_interface, 1));
            ext_notification_ = ext_idle_notifier_v1_get_idle_notification(ext_notifier_, k_idle_timeout_ms, seat_);
            ext_idle_notification_v1_add_listener(ext_notification_, &k_ext_listener, this);
        } else if (const Global* k = connection_.find(org_kde_kwin_idle_interface.name)) {
            kde_idle_ = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(connection_.registry(), k->name, &org_kde_kwin_idle_interface, 1));
            kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, k_idle_timeout_ms);
            org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &k_kde_listener, this);
        }
        connection_.roundtrip();
    }

    bool usable() const { return (ext_notification_ != nullptr || kde_timeout_ != nullptr) && connection_; }

    static void on_idle(void* data) { static_cast<IdleWatch*>(data)->idle_ = true; }
    static void on_resumed(void* data) {
        auto* self = static_cast<IdleWatch*>(data);
        self->idle_ = false;
        ++self->resumes_;
    }

    static void on_ext_idled(void* data, ext_idle_notification_v1*) { on_idle(data); }
    static void on_ext_resumed(void* data, ext_idle_notification_v1*) { on_resumed(data); }
    static void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) { on_idle(data); }
    static void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) { on_resumed(data); }

    static constexpr ext_idle_notification_v1_listener k_ext_listener{on_ext_idled, on_ext_resumed};
    static constexpr org_kde_kwin_idle_timeout_listener k_kde_listener{on_kde_idle, on_kde_resumed};

    Connection connection_;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* ext_notifier_ = nullptr;
    ext_idle_notification_v1* ext_notification_ = nullptr;
    org_kde_kwin_idle* kde_idle_ = nullptr;
    org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
    // Active until the compositor first says otherwise, one timeout later.
    bool idle_ = false;
    std::uint64_t resumes_ = 0;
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
