// VisibilityNotify on the process's shared connection of our own: SDL does
// not ask for it, and event masks are per client, so selecting it there
// leaves SDL's untouched. The connection routes the event here whenever any
// of its users reads, so asking costs no read of its own.
// Under a compositor every window reads as unobscured, so we keep drawing
// there; nothing is lost.
#include "platform/window_cover.h"

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_display.h"

#include <X11/Xlib.h>

#include <memory>

namespace fok {
namespace {

class X11WindowCover final : public WindowCover {
public:
    explicit X11WindowCover(Window window) : connection_(x11::Connection::shared()), window_(window) {
        if (!*connection_ || window_ == None) return;
        listener_ = connection_->listen([this](XEvent& event) {
            if (event.type == VisibilityNotify && event.xvisibility.window == window_) {
                covered_ = event.xvisibility.state == VisibilityFullyObscured;
            }
        });
        connection_->asking();
        {
            x11::ErrorTrap trap(connection_->display());
            connection_->select(window_, this, VisibilityChangeMask);
            selected_ = !trap.sync_and_check();
            if (!selected_) connection_->forget(window_);
        }
        connection_->take_events();
    }

    ~X11WindowCover() override {
        if (listener_ < 0) return;
        connection_->unlisten(listener_);
        if (!selected_) return;
        connection_->asking();
        {
            x11::ErrorTrap ignore(connection_->display());
            connection_->select(window_, this, NoEventMask);
        }
        connection_->take_events();
    }

    bool fully_covered() override {
        if (!selected_) return false;
        connection_->take_events();
        return covered_;
    }

private:
    std::shared_ptr<x11::Connection> connection_;
    Window window_;
    int listener_ = -1;
    bool selected_ = false;
    bool covered_ = false;
};

}  // namespace

std::unique_ptr<WindowCover> watch_window_cover(unsigned long long native_window) {
    return std::make_unique<X11WindowCover>(static_cast<Window>(native_window));
}

}  // namespace fok
