// The Linux session: asks the compositor of $WAYLAND_DISPLAY once which
// globals it offers and, when it names no toplevels, the session bus which
// desktop shell runs; lets choose_linux_backend decide, and builds the probe
// and the reader with the factories of that backend's table entry. Should one
// of them still fail to start, X11 takes over for that capability alone.
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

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

void DesktopSession::say_if_unsaid(std::string_view note) {
    if (choice_.fallback_note.empty()) choice_.fallback_note = std::string(note);
}

std::unique_ptr<ForegroundProbe> DesktopSession::make_foreground_probe() {
    const LinuxBackend& entry = linux_backend(choice_.backend);
    if (auto probe = entry.make_probe()) return probe;
    say_if_unsaid(entry.probe_fallback_note);
    return linux_backend(DesktopBackend::x11).make_probe();
}

std::unique_ptr<InputReader> DesktopSession::make_input_reader() {
    const LinuxBackend& entry = linux_backend(choice_.backend);
    if (auto reader = entry.make_reader()) return reader;
    say_if_unsaid(entry.reader_fallback_note);
    return linux_backend(DesktopBackend::x11).make_reader();
}

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    return DesktopSession().make_foreground_probe();
}

std::unique_ptr<InputReader> make_input_reader() {
    return DesktopSession().make_input_reader();
}

}  // namespace fok
