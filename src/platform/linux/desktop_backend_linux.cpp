// The Linux session: asks the compositor of $WAYLAND_DISPLAY once which
// globals it offers and, when it names no toplevels, the session bus which
// desktop shell runs; lets choose_linux_backend decide, and builds the probe
// and the reader of that backend. Should one of them still fail to start,
// X11 takes over for that capability alone.
#include <cstdlib>
#include <memory>

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/dbus/session_bus.h"
#include "platform/desktop_backend.h"
#include "platform/linux/backend_rule.h"
#include "platform/linux/linux_backends.h"
#include "platform/wayland/wayland_connection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace fok {
namespace {

WaylandSession probe_wayland_session() {
    WaylandSession s;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    s.display_named = name != nullptr && *name != '\0';
    if (!s.display_named) return s;
    const wayland::Connection connection;
    s.connected = static_cast<bool>(connection);
    if (!s.connected) return s;
    s.foreign_toplevels = connection.find(zwlr_foreign_toplevel_manager_v1_interface.name) != nullptr;
    s.idle_notifier = connection.find(ext_idle_notifier_v1_interface.name) != nullptr ||
                      connection.find(org_kde_kwin_idle_interface.name) != nullptr;
    s.seat = connection.find(wl_seat_interface.name) != nullptr;
    if (s.foreign_toplevels) return s;
    const dbus::SessionBus bus;
    s.kwin = !bus.owner_of("org.kde.KWin").empty();
    s.gnome_shell = !s.kwin && !bus.owner_of("org.gnome.Shell").empty();
    if (s.gnome_shell) s.gnome_extension = gnome::extension_state();
    return s;
}

}  // namespace

DesktopSession::DesktopSession() : choice_(choose_linux_backend(probe_wayland_session())) {}

void DesktopSession::say_if_unsaid(const char* note) {
    if (choice_.fallback_note.empty()) choice_.fallback_note = note;
}

std::unique_ptr<ForegroundProbe> DesktopSession::make_foreground_probe() {
    std::unique_ptr<ForegroundProbe> probe;
    const DesktopBackend backend = choice_.backend;
    switch (backend) {
        case DesktopBackend::wayland:
            probe = wayland::make_foreground_probe();
            break;
        case DesktopBackend::kde:
            // A KWin slow to answer is waited for in the background; X11's
            // windows count until then, as they would without KWin.
            probe = kde::make_foreground_probe([] { return x11::make_foreground_probe(); });
            break;
        case DesktopBackend::gnome:
            probe = gnome::make_foreground_probe();
            break;
        default:
            break;
    }
    if (probe) return probe;
    if (backend != DesktopBackend::x11) {
        say_if_unsaid(
            "Die Fenstertitel dieser Wayland-Sitzung ließen sich nicht lesen; es werden nur X11-Fenster erkannt.");
    }
    return x11::make_foreground_probe();
}

std::unique_ptr<InputReader> DesktopSession::make_input_reader() {
    std::unique_ptr<InputReader> reader;
    const DesktopBackend backend = choice_.backend;
    switch (backend) {
        case DesktopBackend::wayland:
        case DesktopBackend::kde:
            reader = wayland::make_input_reader();
            break;
        case DesktopBackend::gnome:
            reader = gnome::make_input_reader();
            break;
        default:
            break;
    }
    if (reader) return reader;
    if (backend != DesktopBackend::x11) {
        say_if_unsaid("Der Wayland-Compositor meldet keine Untätigkeit; Eingaben werden nur in X11-Fenstern erkannt.");
    }
    return x11::make_input_reader();
}

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    return DesktopSession().make_foreground_probe();
}

std::unique_ptr<InputReader> make_input_reader() {
    return DesktopSession().make_input_reader();
}

}  // namespace fok
