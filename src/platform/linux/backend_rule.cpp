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
    if (s.kwin && protocol_idle) return {DesktopBackend::kde, ""};
    // Titles come as soon as the extension answers; until then every
    // window counts as unknown, which is the truth of what we can see.
    if (s.gnome_shell) return {DesktopBackend::gnome, gnome_extension_note(s.gnome_extension)};
    if (!s.foreign_toplevels && !s.kwin) {
        return {DesktopBackend::x11,
                "In dieser Wayland-Sitzung sind die Titel nativer Wayland-Fenster nicht lesbar; es werden nur "
                "X11-Fenster erkannt."};
    }
    return {DesktopBackend::x11,
            "Der Wayland-Compositor meldet keine Untätigkeit; Eingaben werden nur in X11-Fenstern erkannt."};
}

std::string gnome_extension_note(GnomeExtension state) {
    const std::string uuid(k_gnome_extension_uuid);
    switch (state) {
        case GnomeExtension::answering:
            return "";
        case GnomeExtension::off:
            return "Die GNOME-Erweiterung von Fokulator ist nicht aktiv, Fenstertitel bleiben unbekannt. "
                   "Einschalten mit: gnome-extensions enable " +
                   uuid;
        case GnomeExtension::not_installed:
            return "Die GNOME-Erweiterung von Fokulator ist nicht installiert, Fenstertitel bleiben unbekannt. Sie "
                   "kommt mit der Installation des Programms (cmake --install).";
        case GnomeExtension::installed_after_login:
            return "Die GNOME-Erweiterung von Fokulator wurde nach der Anmeldung installiert, Fenstertitel bleiben "
                   "unbekannt, bis GNOME sie nach einer neuen Anmeldung lädt.";
        case GnomeExtension::out_of_date:
            return "Die GNOME-Erweiterung von Fokulator passt nicht zu dieser GNOME-Version, Fenstertitel bleiben "
                   "unbekannt. Fokulator auf diesem System neu bauen und installieren (cmake --install) bringt die "
                   "passende.";
        case GnomeExtension::error:
            return "Die GNOME-Erweiterung von Fokulator meldet einen Fehler, Fenstertitel bleiben unbekannt. "
                   "Näheres zeigt: gnome-extensions info " +
                   uuid;
    }
    return "";
}

}  // namespace fok
