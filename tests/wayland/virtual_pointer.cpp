// fok-virtual-pointer <moves> <interval_ms>: moves the pointer of the
// compositor's seat through zwlr_virtual_pointer_manager_v1, one pixel back
// and forth per move, for tests that need real pointer input (a headless
// seat has no pointer of its own). Exit status 0 when every move was sent.
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "test_client.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

std::uint32_t now_ms() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <moves> <interval_ms>\n", argv[0]);
        return 2;
    }
    const int moves = std::atoi(argv[1]);
    const int interval_ms = std::atoi(argv[2]);
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    fok::test_client::Globals globals;
    globals.want(seat, wl_seat_interface);
    globals.want(manager, zwlr_virtual_pointer_manager_v1_interface);
    wl_registry* registry = globals.listen(display);
    wl_display_roundtrip(display);
    if (manager == nullptr) {
        std::fprintf(stderr, "the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    int status = 0;
    for (int i = 0; i < moves; ++i) {
        const double dx = i % 2 == 0 ? 1.0 : -1.0;
        zwlr_virtual_pointer_v1_motion(pointer, now_ms(), wl_fixed_from_double(dx), 0);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_flush(display) < 0) {
            status = 1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
    wl_display_roundtrip(display);
    // sway 1.7 can trip over a virtual pointer destroyed right after its
    // last event; a moment's pause avoids it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(manager);
    if (seat != nullptr) wl_seat_destroy(seat);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
