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
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/linux/linux_backends.h"
#include "platform/wayland/wayland_connection.h"

namespace fok::wayland {
namespace {

constexpr std::uint32_t k_idle_timeout_ms = 1000;

class WaylandInputReader final : public InputReader {
public:
    explicit WaylandInputReader(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {
        const Global* seat = connection_->find(wl_seat_interface.name);
        if (seat == nullptr) return;
        seat_ = static_cast<wl_seat*>(wl_registry_bind(connection_->registry(), seat->name, &wl_seat_interface, 1));
        // Version 1, the only one the installed protocol file knows. Like the
        // KDE protocol, it lets an idle inhibitor (a playing video) hold idle
        // off, so watching without input counts as activity, unlike on X11;
        // version 2's input-only notification would not.
        if (const Global* g = connection_->find(ext_idle_notifier_v1_interface.name)) {
            ext_notifier_ = static_cast<ext_idle_notifier_v1*>(
                wl_registry_bind(connection_->registry(), g->name, &ext_idle_notifier_v1_interface, 1));
            ext_notification_ = ext_idle_notifier_v1_get_idle_notification(ext_notifier_, k_idle_timeout_ms, seat_);
            ext_idle_notification_v1_add_listener(ext_notification_, &k_ext_listener, this);
        } else if (const Global* k = connection_->find(org_kde_kwin_idle_interface.name)) {
            kde_idle_ = static_cast<org_kde_kwin_idle*>(
                wl_registry_bind(connection_->registry(), k->name, &org_kde_kwin_idle_interface, 1));
            kde_timeout_ = org_kde_kwin_idle_get_idle_timeout(kde_idle_, seat_, k_idle_timeout_ms);
            org_kde_kwin_idle_timeout_add_listener(kde_timeout_, &k_kde_listener, this);
        }
        connection_->roundtrip();
    }

    ~WaylandInputReader() override {
        if (ext_notification_ != nullptr) ext_idle_notification_v1_destroy(ext_notification_);
        if (ext_notifier_ != nullptr) ext_idle_notifier_v1_destroy(ext_notifier_);
        if (kde_timeout_ != nullptr) org_kde_kwin_idle_timeout_release(kde_timeout_);
        if (kde_idle_ != nullptr) org_kde_kwin_idle_destroy(kde_idle_);
        if (seat_ != nullptr) wl_seat_destroy(seat_);
    }

    bool usable() const { return (ext_notification_ != nullptr || kde_timeout_ != nullptr) && *connection_; }

    MouseState read_mouse() override {
        // Without a compositor nothing is known: readings stay equal, as on
        // X11 without a display.
        if (connection_->pump() && !idle_) ++serial_;
        MouseState state;
        state.event_serial = serial_;
        return state;
    }

    KeyList read_keys() override {
        connection_->pump();
        return {};
    }

private:
    static void on_idle(void* data) { static_cast<WaylandInputReader*>(data)->idle_ = true; }
    static void on_resumed(void* data) {
        auto* self = static_cast<WaylandInputReader*>(data);
        self->idle_ = false;
        ++self->serial_;
    }

    static void on_ext_idled(void* data, ext_idle_notification_v1*) { on_idle(data); }
    static void on_ext_resumed(void* data, ext_idle_notification_v1*) { on_resumed(data); }
    static void on_kde_idle(void* data, org_kde_kwin_idle_timeout*) { on_idle(data); }
    static void on_kde_resumed(void* data, org_kde_kwin_idle_timeout*) { on_resumed(data); }

    static constexpr ext_idle_notification_v1_listener k_ext_listener{on_ext_idled, on_ext_resumed};
    static constexpr org_kde_kwin_idle_timeout_listener k_kde_listener{on_kde_idle, on_kde_resumed};

    std::unique_ptr<Connection> connection_;
    wl_seat* seat_ = nullptr;
    ext_idle_notifier_v1* ext_notifier_ = nullptr;
    ext_idle_notification_v1* ext_notification_ = nullptr;
    org_kde_kwin_idle* kde_idle_ = nullptr;
    org_kde_kwin_idle_timeout* kde_timeout_ = nullptr;
    // Active until the compositor first says otherwise, one timeout later.
    bool idle_ = false;
    std::uint64_t serial_ = 0;
};

}  // namespace

std::unique_ptr<InputReader> make_input_reader() {
    auto connection = std::make_unique<Connection>();
    if (!*connection) return nullptr;
    auto reader = std::make_unique<WaylandInputReader>(std::move(connection));
    if (!reader->usable()) return nullptr;
    return reader;
}

}  // namespace fok::wayland
