// The Wayland client connection: connect, list the globals, and the two ways
// of reading events, both on libwayland's prepare_read / read_events so that
// a read never blocks in the library itself.
#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace fok::wayland {
namespace {

void on_global(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
    static_cast<std::vector<Global>*>(data)->push_back(Global{name, interface, version});
}

void on_global_remove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener k_registry_listener{on_global, on_global_remove};

void on_sync_done(void* data, wl_callback*, std::uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener k_sync_listener{on_sync_done};

// A burst of events larger than libwayland's buffer takes several reads; a
// few per call catch up without letting one call run long.
constexpr int k_reads_per_pump = 8;

// A compositor answers a round trip in milliseconds; one that takes this
// long is hung, and a reader waiting on it would be as blind as one without
// a connection.
constexpr std::chrono::milliseconds k_answer_time{5000};

}  // namespace

std::string session_display_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr ? name : "";
}

Connection::Connection(const std::string& name, int stop_fd) {
    if (name.empty()) return;
    display_ = wl_display_connect(name.c_str());
    if (display_ == nullptr) return;
    alive_ = true;
    registry_ = wl_display_get_registry(display_);
    if (registry_ == nullptr) {
        fail();
        return;
    }
    wl_registry_add_listener(registry_, &k_registry_listener, &globals_);
    roundtrip(stop_fd);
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

bool Connection::roundtrip(int stop_fd) {
    if (!*this) return false;
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    if (callback == nullptr) return fail();
    wl_callback_add_listener(callback, &k_sync_listener, &done);
    const auto deadline = std::chrono::steady_clock::now() + k_answer_time;
    while (!done) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const Wait w = wait_and_read(stop_fd, static_cast<int>(left.count()) + 1);
        if (w == Wait::stopped || w == Wait::broken) break;
    }
    wl_callback_destroy(callback);
    // Stopped or unanswered: either way nobody should go on with it.
    return done || fail();
}

bool Connection::pump() {
    if (!*this) return false;
    for (int i = 0; i < k_reads_per_pump; ++i) {
        if (wait_and_read(-1, 0) != Wait::read) break;
    }
    return static_cast<bool>(*this);
}

Connection::Wait Connection::wait_and_read(int stop_fd, int timeout_ms) {
    if (!*this) return Wait::broken;
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            fail();
            return Wait::broken;
        }
    }
    // EAGAIN: the socket is full; the rest goes out on a later call.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        fail();
        return Wait::broken;
    }
    pollfd fds[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = poll(fds, stop_fd >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) {
        wl_display_cancel_read(display_);
        if (errno == EINTR) return Wait::timed_out;
        fail();
        return Wait::broken;
    }
    if (stop_fd >= 0 && fds[1].revents != 0) {
        wl_display_cancel_read(display_);
        return Wait::stopped;
    }
    if (ready == 0) {
        wl_display_cancel_read(display_);
        return Wait::timed_out;
    }
    // A hang-up reads as end of file here and sets the display's error.
    if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0 ||
        wl_display_get_error(display_) != 0) {
        fail();
        return Wait::broken;
    }
    return Wait::read;
}

}  // namespace fok::wayland
