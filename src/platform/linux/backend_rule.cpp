// Wayland only when the title and the input both come from the session's
// own compositor: half a backend would mix a title from one system with input
// from the other. The wlroots protocols come first because they need nothing
// beyond the compositor; KWin and GNOME Shell tell the title only to a script
// or an extension of ours over the session bus. Everything else falls back to
// X11 (XWayland's windows at least), and says why.
#include "platform/linux/backend_rule.h"

#include <algorithm>
#include <string>

#include "platform/linux/linux_backends.h"

namespace fok {
namespace {

constexpr std::string_view k_titles_unread =
    "Die Fenstertitel dieser Wayland-Sitzung ließen sich nicht lesen; es werden nur X11-Fenster erkannt.";
constexpr std::string_view k_no_idle =
    "Der Wayland-Compositor meldet keine Untätigkeit; Eingaben werden nur in X11-Fenstern erkannt.";

bool reached(const WaylandSession& s) {
    return s.display_named && s.connected;
}

bool protocol_idle(const WaylandSession& s) {
    return s.idle_notifier && s.seat;
}

std::string nothing_to_say(const WaylandSession&) {
    return "";
}

std::string why_x11(const WaylandSession& s) {
    if (!s.display_named) return "";
    if (!s.connected) {
        return "Keine Verbindung zum Wayland-Compositor; Fenster und Eingaben werden über X11 gelesen.";
    }
    if (!s.foreign_toplevels && !s.kwin) {
        return "In dieser Wayland-Sitzung sind die Titel nativer Wayland-Fenster nicht lesbar; es werden nur "
               "X11-Fenster erkannt.";
    }
    return std::string(k_no_idle);
}

// Sized by its entries: a count written beside them would let a removed
// entry leave a zero-filled one behind that still compiles.
constexpr LinuxBackend k_linux_backends[] = {
    {
        .backend = DesktopBackend::wayland,
        .recognises = [](const WaylandSession& s) { return reached(s) && s.foreign_toplevels && protocol_idle(s); },
        .note = nothing_to_say,
        .make_probe = wayland::make_foreground_probe,
        .make_reader = wayland::make_input_reader,
        .probe_fallback_note = k_titles_unread,
        .reader_fallback_note = k_no_idle,
    },
    {
        .backend = DesktopBackend::kde,
        .recognises = [](const WaylandSession& s) { return reached(s) && s.kwin && protocol_idle(s); },
        .note = nothing_to_say,
        // A KWin slow to answer is waited for in the background; X11's
        // windows count until then, as they would without KWin.
        .make_probe = [] { return kde::make_foreground_probe([] { return x11::make_foreground_probe(); }); },
        .make_reader = wayland::make_input_reader,
        .probe_fallback_note = k_titles_unread,
        .reader_fallback_note = k_no_idle,
    },
    {
        .backend = DesktopBackend::gnome,
        .recognises = [](const WaylandSession& s) { return reached(s) && s.gnome_shell; },
        // Titles come as soon as the extension answers; until then every
        // window counts as unknown, which is the truth of what we can see.
        .note = [](const WaylandSession& s) { return gnome_extension_note(s.gnome_extension); },
        .make_probe = gnome::make_foreground_probe,
        .make_reader = gnome::make_input_reader,
        .probe_fallback_note = k_titles_unread,
        .reader_fallback_note = k_no_idle,
    },
    {
        .backend = DesktopBackend::x11,
        .recognises = [](const WaylandSession&) { return true; },
        .note = why_x11,
        .make_probe = x11::make_foreground_probe,
        .make_reader = x11::make_input_reader,
        // Never null: nothing to fall back to.
        .probe_fallback_note = "",
        .reader_fallback_note = "",
    },
};

}  // namespace

std::span<const LinuxBackend> linux_backends() {
    return k_linux_backends;
}

const LinuxBackend& linux_backend(DesktopBackend backend) {
    const std::span<const LinuxBackend> table = k_linux_backends;
    const auto found = std::find_if(table.begin(), table.end(),
                                    [backend](const LinuxBackend& entry) { return entry.backend == backend; });
    return found != table.end() ? *found : table.back();
}

BackendChoice choose_linux_backend(const WaylandSession& s) {
    for (const LinuxBackend& entry : k_linux_backends) {
        if (entry.recognises(s)) return {entry.backend, entry.note(s)};
    }
    return {DesktopBackend::x11, why_x11(s)};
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
