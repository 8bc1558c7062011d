// A bare Wayland window for the KWin tests: one xdg toplevel with the title
// from the command line and a plain buffer, so that KWin maps and activates
// it. (foot cannot stand in here: it divides by the output's physical size,
// which KWin's virtual output gives as -1 mm, and dies of SIGFPE.)
//   kde_test_window <title> [<later title> <trigger file>]
// Once the trigger file exists the title becomes <later title>, and when KWin
// has taken it the file <trigger file>.done is made. SIGTERM ends
// the program by its default action, and the window closes with the
// connection.
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "wayland/test_client.h"
#include "xdg-shell-client-protocol.h"

namespace {

namespace test_client = fok::test_client;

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

void on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* w = static_cast<Window*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (w->buffer == nullptr) {
        // Mid-grey; its content does not matter.
        w->buffer =
            test_client::make_buffer(w->shm, "kde-test-window", k_width, k_height, 0x80808080u, WL_SHM_FORMAT_XRGB8888);
        wl_surface_attach(w->surface, w->buffer, 0, 0);
        wl_surface_damage(w->surface, 0, 0, k_width, k_height);
    }
    wl_surface_commit(w->surface);
}
const xdg_surface_listener k_surface_listener{on_surface_configure};

// A close from KWin ends the window; all else it is told is ignored.
void on_toplevel_close(void* data, xdg_toplevel*) {
    static_cast<Window*>(data)->closed = true;
}
const xdg_toplevel_listener k_toplevel_listener{test_client::on_toplevel_configure, on_toplevel_close,
                                                test_client::on_toplevel_bounds, test_client::on_toplevel_capabilities};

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
    test_client::Globals globals;
    globals.want(w.compositor, wl_compositor_interface);
    globals.want(w.shm, wl_shm_interface);
    globals.want(w.wm_base, xdg_wm_base_interface);
    globals.listen(display);
    wl_display_roundtrip(display);
    if (w.compositor == nullptr || w.shm == nullptr || w.wm_base == nullptr) {
        std::fprintf(stderr, "kde_test_window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(w.wm_base, &test_client::k_pong, nullptr);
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
    while (!w.closed) {
        if (!test_client::pump(display, k_trigger_poll_ms)) return 1;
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
