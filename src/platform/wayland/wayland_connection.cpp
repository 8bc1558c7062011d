// The Wayland client connection: connect, list the globals, and the
// non-blocking read of events (prepare_read, a zero-timeout poll, read,
// dispatch) that the probes call on every reading.
#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>

namespace fok::wayland {
namespace {

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    static_cast<std::vector<Global>*>(data)->push_back(Global{name, interface, version});
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener k_registry_listener{on_global, on_global_remove};

// A burst of events larger than libwayland's buffer takes several reads; a
// few per call catch up without letting one call run long.
constexpr int k_reads_per_pump = 8;

}  // namespace

Connection::Connection() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') return;
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) return;
    alive_ = true;
    registry_ = wl_display_get_registry(display_);
    if (registry_ == nullptr) {
        fail();
        return;
    }
    wl_registry_add_listener(registry_, &k_registry_listener, &globals_);
    roundtrip();
}

Connection::~Connection() {
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (display_ != nullptr) wl_display_disconnect(display_);
}

const Global* Connection::find(const std::string& interface) const {
    for (const Global& g : globals_) {
        if (g.interface == interface) return &g;
    }
    return nullptr;
}

bool Connection::fail() {
    alive_ = false;
    return false;
}

bool Connection::roundtrip() {
    if (!*this) return false;
    if (wl_display_roundtrip(display_) < 0) return fail();
    return true;
}

bool Connection::pump() {
    if (!*this) return false;
    for (int i = 0; i < k_reads_per_pump; ++i) {
        while (wl_display_prepare_read(display_) != 0) {
            if (wl_display_dispatch_pending(display_) < 0) return fail();
        }
        // EAGAIN: the socket is full; the rest goes out on a later call.
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display_);
            return fail();
        }
        pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
        const int ready = poll(&fd, 1, 0);
        if (ready <= 0) {
            wl_display_cancel_read(display_);
            if (ready < 0 && errno != EINTR) return fail();
            break;
        }
        // A hang-up reads as end of file here and sets the display's error.
        if (wl_display_read_events(display_) < 0) return fail();
        if (wl_display_dispatch_pending(display_) < 0) return fail();
    }
    if (wl_display_dispatch_pending(display_) < 0) return fail();
    if (wl_display_get_error(display_) != 0) return fail();
    return true;
}

}  // namespace fok::wayland
