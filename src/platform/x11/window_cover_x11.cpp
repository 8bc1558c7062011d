// VisibilityNotify on a connection of our own: SDL does not ask for it, and
// event masks are per client, so selecting it here leaves SDL's untouched.
// Under a compositor every window reads as unobscured, so we keep drawing
// there; nothing is lost.
#include "platform/window_cover.h"

#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>

namespace fok {
namespace {

class X11WindowCover final : public WindowCover {
public:
    explicit X11WindowCover(Window window) : window_(window) {
        if (!connection_ || window_ == None) return;
        x11::ErrorTrap trap(connection_.get());
        XSelectInput(connection_.get(), window_, VisibilityChangeMask);
        selected_ = !trap.sync_and_check();
    }

    bool fully_covered() override {
        if (!selected_) return false;
        Display* d = connection_.get();
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == VisibilityNotify && event.xvisibility.window == window_) {
                covered_ = event.xvisibility.state == VisibilityFullyObscured;
            }
        }
        return covered_;
    }

private:
    x11::DisplayConnection connection_;
    Window window_;
    bool selected_ = false;
    bool covered_ = false;
};

}  // namespace

std::unique_ptr<WindowCover> watch_window_cover(unsigned long long native_window) {
    return std::make_unique<X11WindowCover>(static_cast<Window>(native_window));
}

}  // namespace fok
