// Wayland only when the title and the input both come from the session's
// own compositor: half a backend would mix a title from one system with input
// from the other. The wlroots protocols come first because they need nothing
// beyond the compositor; KWin and GNOME Shell tell the title only to a script
// or an extension of ours over the session bus. Everything else falls back to
// X11 (XWayland's windows at least), and says why.
#include "platform/linux/backend_rule.h"

#include <string>

namespace fok {

BackendChoice choose_linux_backend(const WaylandSession& s) {
    if (!s.display_named) return {DesktopBackend::x11, ""};
    if (!s.connected) {
        return {DesktopBackend::x11,
                "Keine Verbindung zum Wayland-Compositor; Fenster und Eingaben werden über X11 gelesen."};
    }
    const bool protocol_idle = s.idle_notifier && s.seat;
    if (s.foreign_toplevels && protocol_idle) return {DesktopBackend::wayland, ""};
    if (s.kwin && protocol_idle) return {DesktopBackend::kwin, ""};
    if (s.gnome_shell) {
        if (s.gnome_extension) return {DesktopBackend::gnome, ""};
        // Titles come as soon as the user enables it; until then every
        // window counts as unknown, which is the truth of what we can see.
        return {DesktopBackend::gnome, "Die GNOME-Erweiterung von Fokulator ist nicht aktiv, Fenstertitel bleiben "
                                       "unbekannt. Einschalten mit: gnome-extensions enable " +
                                           std::string(k_gnome_extension_uuid)};
    }
    if (!s.foreign_toplevels && !s.kwin) {
        return {DesktopBackend::x11,
                "In dieser Wayland-Sitzung sind die Titel nativer Wayland-Fenster nicht lesbar; es werden nur "
                "X11-Fenster erkannt."};
    }
    return {DesktopBackend::x11,
            "Der Wayland-Compositor meldet keine Untätigkeit; Eingaben werden nur in X11-Fenstern erkannt."};
}

}  // namespace fok
