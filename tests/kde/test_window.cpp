// A bare Wayland window for the KWin tests: one xdg toplevel with the title
// from the command line and a plain buffer, so that KWin maps and activates
// it. (foot cannot stand in here: it divides by the output's physical size,
// which KWin's virtual output gives as -1 mm, and dies of SIGFPE.)
//   kde_test_window <title> [<later title> <trigger file>]
// Once the trigger file exists the title becomes <later title>, and when KWin
// has taken it the file <trigger file>.done is made. SIGTERM ends
// the program by its default action, and the window closes with the
// connection.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace {

constexpr int k_width = 320;
constexpr int k_height = 200;
constexpr int k_trigger_poll_ms = 20;

struct Window {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
    bool closed = false;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* w = static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        w->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener k_registry_listener{on_global, on_global_remove};

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener k_wm_base_listener{on_ping};

// One mid-grey XRGB buffer in shared memory; its content does not matter.
wl_buffer* make_buffer(wl_shm* shm) {
    const int stride = k_width * 4;
    const int size = stride * k_height;
    const int fd = memfd_create("kde-test-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, size) != 0) {
        close(fd);
        return nullptr;
    }
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::memset(pixels, 0x80, size);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, k_width, k_height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (w->buffer == nullptr) {
        w->buffer = make_buffer(w->shm);
        wl_surface_attach(w->surface, w->buffer, 0, 0);
        wl_surface_damage(w->surface, 0, 0, k_width, k_height);
    }
    wl_surface_commit(w->surface);
}
const xdg_surface_listener k_surface_listener{on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void on_toplevel_close(void* data, xdg_toplevel*) {
    static_cast<Window*>(data)->closed = true;
}
// Bound at version 1, which sends neither of these; the listener lists them all.
void on_toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener k_toplevel_listener{on_toplevel_configure, on_toplevel_close, on_toplevel_bounds,
                                                on_toplevel_capabilities};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s <title> [<later title> <trigger file>]\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kde_test_window: no Wayland display\n");
        return 1;
    }
    Window w;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry_listener, &w);
    wl_display_roundtrip(display);
    if (w.compositor == nullptr || w.shm == nullptr || w.wm_base == nullptr) {
        std::fprintf(stderr, "kde_test_window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(w.wm_base, &k_wm_base_listener, &w);
    w.surface = wl_compositor_create_surface(w.compositor);
    xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(w.wm_base, w.surface);
    xdg_surface_add_listener(shell_surface, &k_surface_listener, &w);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &k_toplevel_listener, &w);
    xdg_toplevel_set_title(toplevel, argv[1]);
    xdg_toplevel_set_app_id(toplevel, "fokulator-test-window");
    wl_surface_commit(w.surface);

    const char* later = argc == 4 ? argv[2] : nullptr;
    const char* trigger = argc == 4 ? argv[3] : nullptr;
    const int fd = wl_display_get_fd(display);
    while (!w.closed) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, k_trigger_poll_ms) > 0) {
            if (wl_display_read_events(display) < 0) return 1;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return 1;
        if (later != nullptr && access(trigger, F_OK) == 0) {
            xdg_toplevel_set_title(toplevel, later);
            later = nullptr;
            // The compositor handles requests in order: after the round trip
            // it has the new title.
            if (wl_display_roundtrip(display) < 0) return 1;
            std::FILE* done = std::fopen((std::string(trigger) + ".done").c_str(), "w");
            if (done != nullptr) std::fclose(done);
        }
    }
    return 0;
}
