// Which display system the foreground probe and the input reader of this
// process talk to, and why when it is not the session's own.
#pragma once

#include <string>

namespace fok {

// wayland: the wlroots protocols; kwin and gnome: the desktop shell tells the
// title over the session bus, the idle time comes from the compositor.
enum class DesktopBackend { x11, wayland, kwin, gnome, win32 };

struct BackendChoice {
    DesktopBackend backend = DesktopBackend::x11;
    // One German sentence for the status line when the session's own system
    // could not be used; empty otherwise. Meant to be said once.
    std::string fallback_note;

    friend bool operator==(const BackendChoice&, const BackendChoice&) = default;
};

// Decided once per process, at the first call here or of
// make_foreground_probe() / make_input_reader(); both use the same backend.
// Should the chosen probe or reader fail to start, X11 stands in for it and
// the note says so, unless it already gave a reason.
BackendChoice desktop_backend();

}  // namespace fok
