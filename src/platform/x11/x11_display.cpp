// DisplayConnection and ErrorTrap (see x11_display.h).
#include "platform/x11/x11_display.h"

namespace fok::x11 {
namespace {

// The trap's state. Xlib calls the error handler on the thread that reads
// the reply; all our X use happens on the GUI thread.
Display* trapped_display = nullptr;
bool trapped_error = false;
int (*forward_handler)(Display*, XErrorEvent*) = nullptr;
// 0: none (no request has serial 0).
unsigned long forgiven_serial = 0;

int trap_handler(Display* display, XErrorEvent* event) {
    if (display == trapped_display) {
        if (forgiven_serial == 0 || event->serial != forgiven_serial) trapped_error = true;
        return 0;
    }
    return forward_handler != nullptr ? forward_handler(display, event) : 0;
}

// Waits for every request sent so far, unless the last of them has been
// answered already (a reply just read): then every error they could bring has
// reached the handler and the round trip would tell nothing new.
void wait_for_requests(Display* d) {
    if (XNextRequest(d) - 1 != LastKnownRequestProcessed(d)) XSync(d, False);
}

}  // namespace

DisplayConnection::DisplayConnection() : display_(XOpenDisplay(nullptr)) {}

DisplayConnection::~DisplayConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

ErrorTrap::ErrorTrap(Display* d) : display_(d) {
    outer_display_ = trapped_display;
    outer_error_ = trapped_error;
    outer_forward_ = forward_handler;
    outer_forgiven_ = forgiven_serial;
    forgiven_serial = 0;
    trapped_display = display_;
    trapped_error = false;
    previous_ = XSetErrorHandler(trap_handler);
    // A nested trap forwards to whatever the outermost one replaced.
    forward_handler = outer_display_ != nullptr ? outer_forward_ : previous_;
}

ErrorTrap::~ErrorTrap() {
    wait_for_requests(display_);
    XSetErrorHandler(previous_);
    trapped_display = outer_display_;
    forward_handler = outer_forward_;
    trapped_error = outer_error_;
    forgiven_serial = outer_forgiven_;
}

void ErrorTrap::forgive(unsigned long serial) {
    forgiven_serial = serial;
}

bool ErrorTrap::sync_and_check() {
    wait_for_requests(display_);
    const bool failed_now = trapped_error;
    trapped_error = false;
    return failed_now;
}

bool ErrorTrap::failed() const {
    return trapped_error;
}

}  // namespace fok::x11
