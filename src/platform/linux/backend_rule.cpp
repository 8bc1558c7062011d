// Wayland only when the compositor offers all the foreground probe and the
// input reader need: half a backend would mix a title from one system with
// input from the other. Everything else falls back to X11 (XWayland's windows
// at least), and says why.
#include "platform/linux/backend_rule.h"

namespace fok {

BackendChoice choose_linux_backend(const WaylandSession& s) {
    if (!s.display_named) return {DesktopBackend::x11, ""};
    if (!s.connected) {
        return {DesktopBackend::x11,
                "Keine Verbindung zum Wayland-Compositor; Fenster und Eingaben werden über X11 gelesen."};
    }
    if (!s.foreign_toplevels) {
        return {DesktopBackend::x11,
                "Der Wayland-Compositor nennt das aktive Fenster nicht; es werden nur X11-Fenster erkannt."};
    }
    if (!s.idle_notifier || !s.seat) {
        return {DesktopBackend::x11,
                "Der Wayland-Compositor meldet keine Untätigkeit; Eingaben werden nur in X11-Fenstern erkannt."};
    }
    return {DesktopBackend::wayland, ""};
}

}  // namespace fok
