// One X connection owned by one object, and a scoped error trap that turns X
// protocol errors on that connection into a flag instead of Xlib's default
// handler (which prints and ends the process). Used only on the GUI thread.
#pragma once

#include <X11/Xlib.h>

namespace fok::x11 {

// Owns a Display*; empty when no display could be opened.
class DisplayConnection {
public:
    // Opens $DISPLAY. Failure leaves the object empty.
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    Display* get() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

private:
    Display* display_ = nullptr;
};

// While alive, protocol errors on `display` are recorded, not fatal. Errors
// on other connections go to the handler that was installed before. The
// destructor waits for every request sent so far (XSync, skipped when the
// last request's reply has just been read), so no late error can reach the
// default handler, then restores the previous handler.
// Traps may nest; an inner one restores the outer one's state.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Sends and waits for all pending requests, then tells whether any of
    // them (since the trap was set or since the last call) failed. Costs no
    // round trip right after a request whose reply has been read.
    bool sync_and_check();
    // Whether an error has been seen so far (no round trip).
    bool failed() const;
    // An error of the request with this serial (XNextRequest before it was
    // sent) is expected and counts for nothing; one such request per trap.
    void forgive(unsigned long serial);

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
    Display* outer_display_;
    bool outer_error_;
    int (*outer_forward_)(Display*, XErrorEvent*);
    unsigned long outer_forgiven_;
};

}  // namespace fok::x11
