// fok-virtual-pointer <moves> <interval_ms>: moves the pointer of the
// compositor's seat through zwlr_virtual_pointer_manager_v1, one pixel back
// and forth per move, for tests that need real pointer input (a headless
// seat has no pointer of its own). Exit status 0 when every move was sent.
// fok-virtual-pointer click <x> <y> <width> <height>: puts the pointer at
// (x, y) of a layout that size and clicks the left button there.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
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
    const bool click = argc == 6 && std::string_view(argv[1]) == "click";
    if (argc != 3 && !click) {
        std::fprintf(stderr, "usage: %s <moves> <interval_ms> | click <x> <y> <width> <height>\n", argv[0]);
        return 2;
    }
    const int moves = click ? 0 : std::atoi(argv[1]);
    const int interval_ms = click ? 0 : std::atoi(argv[2]);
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
    if (click) {
        const auto at = [&](int i) { return static_cast<std::uint32_t>(std::atoi(argv[i])); };
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), at(2), at(3), at(4), at(5));
        zwlr_virtual_pointer_v1_frame(pointer);
        // A toolkit that polls its input once a frame sees the press and the
        // release in different frames only when they come apart.
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zwlr_virtual_pointer_v1_button(pointer, now_ms(), BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_flush(display) < 0) status = 1;
    }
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
