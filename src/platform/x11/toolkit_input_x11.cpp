// Selections are per client: emptying SDL's XInput2 mask on the root
// leaves our input reader's own connection untouched.
#include "platform/toolkit_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>

namespace fok {

void quiet_toolkit_global_input(void* native_display) {
    auto* d = static_cast<Display*>(native_display);
    if (d == nullptr) return;
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return;
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> none{};
    for (const int devices : {XIAllMasterDevices, XIAllDevices}) {
        XIEventMask mask{devices, static_cast<int>(none.size()), none.data()};
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    }
    XFlush(d);
}

}  // namespace fok
