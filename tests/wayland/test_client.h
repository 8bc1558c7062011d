// What the tests' own small Wayland clients (the flooding client, the
// inhibiting window, the virtual pointer, KWin's test window) have in common: binding the
// globals they need, answering pings, ignoring what a toplevel is told,
// a plain buffer and one turn of the event loop. Each client keeps its own
// error messages: these helpers only say whether something worked.
// A target that includes this makes the xdg-shell glue as well.
#pragma once

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "xdg-shell-client-protocol.h"

namespace fok::test_client {

// The globals a client asks for, each bound at its interface's first
// announcement. Listened to by address: made once, never moved.
class Globals {
public:
    Globals() = default;
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    // `proxy` stays null while the compositor has not announced `interface`.
    template <typename Proxy>
    void want(Proxy*& proxy, const wl_interface& interface, std::uint32_t version = 1) {
        wanted_.push_back({&interface, version, [&proxy](void* bound) { proxy = static_cast<Proxy*>(bound); }});
    }

    // The registry (the caller's to destroy), listened to: what the
    // compositor announces is bound from the next round trip on.
    wl_registry* listen(wl_display* display) {
        wl_registry* registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &k_listener, this);
        return registry;
    }

private:
    struct Wanted {
        const wl_interface* interface;
        std::uint32_t version;
        std::function<void(void*)> take;
        bool taken = false;
    };

    static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        for (Wanted& w : static_cast<Globals*>(data)->wanted_) {
            if (w.taken || std::strcmp(interface, w.interface->name) != 0) continue;
            w.take(wl_registry_bind(registry, name, w.interface, w.version));
            w.taken = true;
        }
    }
    // Our clients live shorter than any global they use.
    static void on_global_remove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener k_listener{on_global, on_global_remove};

    std::vector<Wanted> wanted_;
};

// A client that misses pings is one the compositor may judge hung.
inline void on_ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
inline constexpr xdg_wm_base_listener k_pong{on_ping};

// A configure noted for the client's own loop to ack (with its listener's
// data pointing at it), so that the loop decides when requests go out.
struct Configure {
    std::uint32_t serial = 0;
    bool due = false;
};
inline void on_surface_configure(void* data, xdg_surface*, std::uint32_t serial) {
    auto* c = static_cast<Configure*>(data);
    c->serial = serial;
    c->due = true;
}
inline constexpr xdg_surface_listener k_note_configure{on_surface_configure};

// For toplevels that take whatever size and state they are given and are
// ended by their client alone.
inline void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
inline void on_toplevel_close(void*, xdg_toplevel*) {}
// Bound at version 1, which sends neither of these; the listener lists them all.
inline void on_toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
inline void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
inline constexpr xdg_toplevel_listener k_ignore_toplevel{on_toplevel_configure, on_toplevel_close, on_toplevel_bounds,
                                                         on_toplevel_capabilities};

// A buffer filled with one pixel value in shared memory named `name`; null
// when the memory could not be had (errno says why).
inline wl_buffer* make_buffer(wl_shm* shm, const char* name, int width, int height, std::uint32_t pixel,
                              wl_shm_format format = WL_SHM_FORMAT_ARGB8888) {
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, size) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    std::fill_n(static_cast<std::uint32_t*>(pixels), width * height, pixel);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Sends what is queued as far as the socket takes it, waits up to
// timeout_ms (-1: without end) for events and dispatches them; with
// want_write it also comes back once the socket takes data again. False
// once the connection broke.
inline bool pump(wl_display* display, int timeout_ms, bool want_write = false) {
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    // A full socket is not an error here: the poll below waits for room.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd p{wl_display_get_fd(display), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
    if (poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace fok::test_client
