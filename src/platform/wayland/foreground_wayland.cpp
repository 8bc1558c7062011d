// Foreground window title on wlroots compositors (sway, Hyprland, river, ...)
// through zwlr_foreign_toplevel_manager_v1 on a connection of its own: the
// compositor announces every toplevel with its title and state, and each
// change ends with "done", when it is taken over. The title of the activated
// toplevel is the answer, by the same rules as on X11. Never blocks; a
// compositor that went away gives none from then on.
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/linux_backends.h"
#include "platform/posix/fd_wake.h"
#include "platform/wayland/wayland_connection.h"
#include "utils/utf.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace fok::wayland {
namespace {

// The newest version the installed protocol file describes.
constexpr std::uint32_t k_manager_version = 3;
constexpr std::uint32_t k_state_activated = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;

class WaylandForegroundProbe;

struct Toplevel {
    WaylandForegroundProbe* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    // Raw bytes as sent; validated only when asked, as X11 does.
    std::optional<std::string> pending_title;
    std::optional<bool> pending_activated;
    std::optional<std::string> title;
    bool activated = false;
};

class WaylandForegroundProbe final : public ForegroundProbe {
public:
    explicit WaylandForegroundProbe(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {
        const Global* g = connection_->find(zwlr_foreign_toplevel_manager_v1_interface.name);
        if (g == nullptr) return;
        manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            wl_registry_bind(connection_->registry(), g->name, &zwlr_foreign_toplevel_manager_v1_interface,
                             std::min(g->version, k_manager_version)));
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &k_manager_listener, this);
        // The toplevels that exist already, with their first "done".
        connection_->roundtrip();
        connection_->roundtrip();
    }

    ~WaylandForegroundProbe() override {
        wake_.watch(-1, {});
        forget_toplevels();
        if (manager_ != nullptr) {
            // Tells the compositor to send no more; the proxy alone has no
            // destructor request.
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
            if (*connection_) wl_display_flush(connection_->display());
        }
    }

    bool usable() const { return manager_ != nullptr && *connection_; }

    std::optional<std::string> foreground_window_title() override { return wake_.answered(current()); }

    // The compositor sends every change unasked: its data wakes the loop.
    void wake_on_change(std::function<void()> wake) override {
        wake_.watch(*connection_ ? wl_display_get_fd(connection_->display()) : -1, std::move(wake));
    }
    bool change_pending() override { return wake_.differs(current()); }

private:
    std::optional<std::string> current() {
        if (!connection_->pump()) {
            forget_toplevels();
            return std::nullopt;
        }
        // Should a compositor mark several as activated (one per seat), the
        // oldest wins, so the answer does not flicker between them.
        for (const auto& t : toplevels_) {
            if (t->activated) return t->title ? title_from_utf8(*t->title) : std::nullopt;
        }
        return std::nullopt;
    }

    void forget_toplevels() {
        for (auto& t : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
        toplevels_.clear();
    }


    static Toplevel& toplevel(void* data) { return *static_cast<Toplevel*>(data); }

    static void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<WaylandForegroundProbe*>(data);
        auto t = std::make_unique<Toplevel>();
        t->owner = self;
        t->handle = handle;
        // The listener's data is the handle's user data: one per toplevel.
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &k_handle_listener, t.get());
        self->toplevels_.push_back(std::move(t));
    }

    static void on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // No more toplevels will come; the known ones still send "closed".
        auto* self = static_cast<WaylandForegroundProbe*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
        self->manager_ = nullptr;
    }

    static void on_title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        toplevel(data).pending_title = std::string(title);
    }
    static void on_app_id(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void on_output_enter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void on_output_leave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        bool activated = false;
        const auto* values = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
            if (values[i] == k_state_activated) activated = true;
        }
        toplevel(data).pending_activated = activated;
    }
    static void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        Toplevel& t = toplevel(data);
        if (t.pending_title) t.title = std::move(t.pending_title);
        if (t.pending_activated) t.activated = *t.pending_activated;
        t.pending_title.reset();
        t.pending_activated.reset();
    }
    static void on_closed(void* data, zwlr_foreign_toplevel_handle_v1* h) {
        WaylandForegroundProbe* self = toplevel(data).owner;
        zwlr_foreign_toplevel_handle_v1_destroy(h);
        std::erase_if(self->toplevels_, [h](const auto& t) { return t->handle == h; });
    }
    static void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr zwlr_foreign_toplevel_manager_v1_listener k_manager_listener{on_toplevel, on_finished};
    static constexpr zwlr_foreign_toplevel_handle_v1_listener k_handle_listener{
        on_title, on_app_id, on_output_enter, on_output_leave, on_state, on_done, on_closed, on_parent};

    std::unique_ptr<Connection> connection_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    // Owned here so that each handle's user data stays put.
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    AnswerWake wake_;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    auto connection = std::make_unique<Connection>();
    if (!*connection) return nullptr;
    auto probe = std::make_unique<WaylandForegroundProbe>(std::move(connection));
    if (!probe->usable()) return nullptr;
    return probe;
}

}  // namespace fok::wayland
