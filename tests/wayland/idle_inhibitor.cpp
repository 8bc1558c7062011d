// fok-idle-inhibitor <title> [<ready file>]: a native Wayland window that
// holds an idle inhibitor (zwp_idle_inhibitor_v1) on its visible surface, as a
// video player does while it plays. Once the window is mapped and the
// compositor has the inhibitor, prints "inhibiting" on stdout and makes the
// ready file, then stays until SIGTERM or SIGINT, when it drops the inhibitor
// and exits 0. A lost connection or a missing global is a message on
// stderr and exit status 1.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int k_size = 64;

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) {
    g_stop = 1;
}

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    zwp_idle_inhibit_manager_v1* inhibit_manager = nullptr;
    std::uint32_t configure_serial = 0;
    bool configured = false;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fok-idle-inhibitor: %s\n", what);
    std::exit(1);
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* c = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        c->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        c->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    } else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0) {
        c->inhibit_manager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener k_registry_listener{on_global, on_global_remove};

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener k_wm_base_listener{on_ping};

void on_surface_configure(void* data, xdg_surface*, std::uint32_t serial) {
    auto* c = static_cast<Client*>(data);
    c->configure_serial = serial;
    c->configured = true;
}
const xdg_surface_listener k_surface_listener{on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void on_toplevel_close(void*, xdg_toplevel*) {}
void on_toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener k_toplevel_listener{on_toplevel_configure, on_toplevel_close, on_toplevel_bounds,
                                                on_toplevel_capabilities};

wl_buffer* make_buffer(wl_shm* shm) {
    const int stride = k_size * 4;
    const int size = stride * k_size;
    const int fd = memfd_create("fok-idle-inhibitor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::fill_n(static_cast<std::uint32_t*>(pixels), k_size * k_size, 0xff202020u);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, k_size, k_size, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Waits up to timeout_ms for events and runs them; false once the
// connection broke.
bool pump(wl_display* display, int timeout_ms) {
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready > 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: fok-idle-inhibitor <title> [<ready file>]\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    Client c;
    c.display = wl_display_connect(nullptr);
    if (c.display == nullptr) fail("no compositor");
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &k_registry_listener, &c);
    if (wl_display_roundtrip(c.display) < 0) fail("lost the compositor");
    if (c.compositor == nullptr || c.shm == nullptr || c.wm_base == nullptr) fail("no compositor, shm or xdg_wm_base");
    if (c.inhibit_manager == nullptr) fail("the compositor offers no zwp_idle_inhibit_manager_v1");
    xdg_wm_base_add_listener(c.wm_base, &k_wm_base_listener, &c);

    wl_buffer* buffer = make_buffer(c.shm);
    if (buffer == nullptr) fail("no buffer");
    wl_surface* surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(c.wm_base, surface);
    xdg_surface_add_listener(shell_surface, &k_surface_listener, &c);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &k_toplevel_listener, &c);
    xdg_toplevel_set_title(toplevel, argv[1]);
    xdg_toplevel_set_app_id(toplevel, "fok-idle-inhibitor");
    wl_surface_commit(surface);
    while (!c.configured) {
        if (!pump(c.display, -1)) fail("lost the compositor");
    }
    xdg_surface_ack_configure(shell_surface, c.configure_serial);
    c.configured = false;
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, k_size, k_size);
    wl_surface_commit(surface);
    zwp_idle_inhibitor_v1* inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(c.inhibit_manager, surface);
    if (wl_display_roundtrip(c.display) < 0) fail("lost the compositor");
    std::printf("inhibiting\n");
    std::fflush(stdout);
    if (argc == 3) {
        std::FILE* ready = std::fopen(argv[2], "w");
        if (ready == nullptr) fail("cannot make the ready file");
        std::fclose(ready);
    }

    while (g_stop == 0) {
        if (!pump(c.display, 100)) fail("lost the compositor");
        // A later configure (a new size, focus) is acked so the window stays
        // a well-behaved, visible one.
        if (c.configured) {
            xdg_surface_ack_configure(shell_surface, c.configure_serial);
            wl_surface_attach(surface, buffer, 0, 0);
            wl_surface_commit(surface);
            c.configured = false;
        }
    }
    zwp_idle_inhibitor_v1_destroy(inhibitor);
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(shell_surface);
    wl_surface_destroy(surface);
    wl_buffer_destroy(buffer);
    zwp_idle_inhibit_manager_v1_destroy(c.inhibit_manager);
    xdg_wm_base_destroy(c.wm_base);
    wl_shm_destroy(c.shm);
    wl_compositor_destroy(c.compositor);
    wl_registry_destroy(registry);
    wl_display_roundtrip(c.display);
    wl_display_disconnect(c.display);
    return 0;
}
