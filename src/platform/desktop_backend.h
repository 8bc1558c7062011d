// Which display system the foreground probe and the input reader talk to,
// and why when it is not the session's own.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/foreground.h"
#include "platform/input.h"

namespace fok {

// wayland: the wlroots protocols; kde and gnome: the desktop shell tells the
// title over the session bus, the idle time comes from the compositor.
enum class DesktopBackend { x11, wayland, kde, gnome, win32 };

// The backend's name in words, for logs and test failures; empty for a value
// that names no backend.
constexpr std::string_view desktop_backend_name(DesktopBackend backend) {
    switch (backend) {
        case DesktopBackend::x11:
            return "x11";
        case DesktopBackend::wayland:
            return "wayland";
        case DesktopBackend::kde:
            return "kde";
        case DesktopBackend::gnome:
            return "gnome";
        case DesktopBackend::win32:
            return "win32";
    }
    return "";
}

struct BackendChoice {
    DesktopBackend backend = DesktopBackend::x11;
    // One German sentence for the status line when the session's own system
    // could not be used; empty otherwise. Meant to be said once.
    std::string fallback_note;

    friend bool operator==(const BackendChoice&, const BackendChoice&) = default;
};

// In words, so that a test that finds another backend says which.
inline std::ostream& operator<<(std::ostream& out, DesktopBackend backend) {
    const std::string_view name = desktop_backend_name(backend);
    if (name.empty()) return out << "DesktopBackend(" << static_cast<int>(backend) << ")";
    return out << name;
}

inline std::ostream& operator<<(std::ostream& out, const BackendChoice& choice) {
    out << choice.backend;
    if (choice.fallback_note.empty()) return out << " (nothing said)";
    return out << " (\"" << choice.fallback_note << "\")";
}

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
    void say_if_unsaid(std::string_view note);

    BackendChoice choice_;
};

}  // namespace fok
