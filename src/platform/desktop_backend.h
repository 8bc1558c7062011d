// Which display system the foreground probe and the input reader talk to,
// and why when it is not the session's own.
#pragma once

#include <memory>
#include <string>

#include "platform/foreground.h"
#include "platform/input.h"

namespace fok {

// wayland: the wlroots protocols; kde and gnome: the desktop shell tells the
// title over the session bus, the idle time comes from the compositor.
enum class DesktopBackend { x11, wayland, kde, gnome, win32 };

struct BackendChoice {
    DesktopBackend backend = DesktopBackend::x11;
    // One German sentence for the status line when the session's own system
    // could not be used; empty otherwise. Meant to be said once.
    std::string fallback_note;

    friend bool operator==(const BackendChoice&, const BackendChoice&) = default;
};

// The desktop session as it is when the object is made (on Linux: what the
// compositor of $WAYLAND_DISPLAY offers and which desktop shell is on the
// session bus), and the probe and reader that talk to it. The program makes
// one at start and hands the probe and reader down; a test may make one per
// session it sets up.
class DesktopSession {
public:
    DesktopSession();

    // Should the chosen probe or reader fail to start, the note says so from
    // then on, unless it already gave a reason.
    const BackendChoice& choice() const { return choice_; }

    // Never null: should the chosen backend's fail to start, X11's stands in.
    std::unique_ptr<ForegroundProbe> make_foreground_probe();
    std::unique_ptr<InputReader> make_input_reader();

private:
    void say_if_unsaid(const char* note);

    BackendChoice choice_;
};

}  // namespace fok
