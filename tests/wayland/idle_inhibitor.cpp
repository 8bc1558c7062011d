// fok-idle-inhibitor <title> [<ready file>]: a native Wayland window that
// holds an idle inhibitor (zwp_idle_inhibitor_v1) on its visible surface, as a
// video player does while it plays. Once the window is mapped and the
// compositor has the inhibitor, prints "inhibiting" on stdout and makes the
// ready file, then stays until SIGTERM or SIGINT, when it drops the inhibitor
// and exits 0. A lost connection or a missing global is a message on
// stderr and exit status 1.
#include <signal.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "test_client.h"
#include "xdg-shell-client-protocol.h"

namespace {

namespace test_client = fok::test_client;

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
    test_client::Configure configure;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fok-idle-inhibitor: %s\n", what);
    std::exit(1);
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
    test_client::Globals globals;
    globals.want(c.compositor, wl_compositor_interface);
    globals.want(c.shm, wl_shm_interface);
    globals.want(c.wm_base, xdg_wm_base_interface);
    globals.want(c.inhibit_manager, zwp_idle_inhibit_manager_v1_interface);
    wl_registry* registry = globals.listen(c.display);
    if (wl_display_roundtrip(c.display) < 0) fail("lost the compositor");
    if (c.compositor == nullptr || c.shm == nullptr || c.wm_base == nullptr) fail("no compositor, shm or xdg_wm_base");
    if (c.inhibit_manager == nullptr) fail("the compositor offers no zwp_idle_inhibit_manager_v1");
    xdg_wm_base_add_listener(c.wm_base, &test_client::k_pong, nullptr);

    wl_buffer* buffer = test_client::make_buffer(c.shm, "fok-idle-inhibitor", k_size, k_size, 0xff202020u);
    if (buffer == nullptr) fail("no buffer");
    wl_surface* surface = wl_compositor_create_surface(c.compositor);
    xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(c.wm_base, surface);
    xdg_surface_add_listener(shell_surface, &test_client::k_note_configure, &c.configure);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &test_client::k_ignore_toplevel, nullptr);
    xdg_toplevel_set_title(toplevel, argv[1]);
    xdg_toplevel_set_app_id(toplevel, "fok-idle-inhibitor");
    wl_surface_commit(surface);
    while (!c.configure.due) {
        if (!test_client::pump(c.display, -1)) fail("lost the compositor");
    }
    xdg_surface_ack_configure(shell_surface, c.configure.serial);
    c.configure.due = false;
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
        if (!test_client::pump(c.display, 100)) fail("lost the compositor");
        // A later configure (a new size, focus) is acked so the window stays
        // a well-behaved, visible one.
        if (c.configure.due) {
            xdg_surface_ack_configure(shell_surface, c.configure.serial);
            wl_surface_attach(surface, buffer, 0, 0);
            wl_surface_commit(surface);
            c.configure.due = false;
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
