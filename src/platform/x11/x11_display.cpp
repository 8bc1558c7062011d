// DisplayConnection and ErrorTrap (see x11_display.h).
#include "platform/x11/x11_display.h"

namespace fok::x11 {
namespace {

// The trap's state. Xlib calls the error handler on the thread that reads
// the reply; all our X use happens on the GUI thread.
Display* trapped_display = nullptr;
bool trapped_error = false;
int (*forward_handler)(Display*, XErrorEvent*) = nullptr;

int trap_handler(Display* display, XErrorEvent* event) {
    if (display == trapped_display) {
        trapped_error = true;
        return 0;
    }
    return forward_handler != nullptr ? forward_handler(display, event) : 0;
}

}  // namespace

DisplayConnection::DisplayConnection() : display(XOpenDisplay(nullptr)) {}

DisplayConnection::~DisplayConnection() {
    if (display != nullptr) XCloseDisplay(display);
}

ErrorTrap::ErrorTrap(Display* d) : display(d) {
    outer_display = trapped_display;
    outer_error = trapped_error;
    outer_forward = forward_handler;
    trapped_display = display;
    trapped_error = false;
    previous = XSetErrorHandler(trap_handler);
    // A nested trap forwards to whatever the outermost one replaced.
    forward_handler = outer_display != nullptr ? outer_forward : previous;
}

ErrorTrap::~ErrorTrap() {
    XSync(display, False);
    XSetErrorHandler(previous);
    trapped_display = outer_display;
    forward_handler = outer_forward;
    trapped_error = outer_error;
}

bool ErrorTrap::sync_and_check() {
    XSync(display, False);
    const bool failed_now = trapped_error;
    trapped_error = false;
    return failed_now;
}

bool ErrorTrap::failed() const { return trapped_error; }

}  // namespace fok::x11
