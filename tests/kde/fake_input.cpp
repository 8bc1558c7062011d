// Real input on KWin for the tests, the way KDE Connect's remote mouse
// brings it in: org_kde_kwin_fake_input, which KWin feeds through its input
// pipeline like a device's, so it moves the pointer and ends idleness as a
// hand on the mouse does.
//   kde_fake_input <dx> <dy>      moves the pointer by that much
// Exits 0 once KWin has taken the motion, 1 when KWin does not offer the
// interface to this program (see scripts/with-kwin), 2 on a wrong call.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake-input-client-protocol.h"

namespace {

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        *static_cast<org_kde_kwin_fake_input**>(data) = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener k_registry_listener{on_global, on_global_remove};

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    double dx = 0;
    double dy = 0;
    if (argc != 3 || !number(argv[1], dx) || !number(argv[2], dy)) {
        std::fprintf(stderr, "usage: %s <dx> <dy>\n", argv[0]);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "kde_fake_input: no Wayland display\n");
        return 1;
    }
    org_kde_kwin_fake_input* fake_input = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &k_registry_listener, &fake_input);
    wl_display_roundtrip(display);
    if (fake_input == nullptr) {
        std::fprintf(stderr, "kde_fake_input: KWin does not offer org_kde_kwin_fake_input to this program\n");
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return 1;
    }
    // KWin ignores a device's events until it has asked; KWin grants at once.
    org_kde_kwin_fake_input_authenticate(fake_input, "Fokulator tests", "input for an end-to-end test");
    org_kde_kwin_fake_input_pointer_motion(fake_input, wl_fixed_from_double(dx), wl_fixed_from_double(dy));
    // KWin handles requests in order: after the round trip it has them all.
    const bool taken = wl_display_roundtrip(display) >= 0;
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return taken ? 0 : 1;
}
