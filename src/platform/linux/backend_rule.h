// The Linux backends in one table, and the rule that picks one from what the
// session offers, apart from the probing so that every case is tested without
// a compositor.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop_backend.h"

namespace fok {

// What GNOME Shell makes of Fokulator's extension, as far as it matters to
// the user: only `answering` brings titles.
enum class GnomeExtension {
    answering,
    off,                    // installed, not enabled (or switched off)
    not_installed,          // the shell knows none, and none is on disk
    installed_after_login,  // on disk, but the shell looked before it came
    out_of_date,            // written for other GNOME Shell versions
    error,                  // failed to load or run, or enabled and silent
};

struct WaylandSession {
    bool display_named = false;  // WAYLAND_DISPLAY is set and not empty
    bool connected = false;
    bool foreign_toplevels = false;  // zwlr_foreign_toplevel_manager_v1
    bool idle_notifier = false;      // ext_idle_notifier_v1 or org_kde_kwin_idle
    bool seat = false;               // wl_seat
    // Asked on the session bus only when the compositor names no toplevels.
    bool kwin = false;         // org.kde.KWin has an owner
    bool gnome_shell = false;  // org.gnome.Shell
    GnomeExtension gnome_extension = GnomeExtension::not_installed;
};

// The extension's folder name, which is also the word to enable it by.
inline constexpr std::string_view k_gnome_extension_uuid = "fokulator@fokulator";

// One way of reading titles and input on Linux. The table walks its entries
// in order and takes the first that recognises the session; the last, X11,
// recognises every session (its own X server or the XWayland of a Wayland
// one) and says why nothing better was taken.
struct LinuxBackend {
    DesktopBackend backend;
    bool (*recognises)(const WaylandSession&);
    // Said on the status line when the entry is taken; empty: nothing.
    std::string (*note)(const WaylandSession&);
    // Null when the session refuses after all; X11's then stands in, and the
    // entry's fallback note says so.
    std::unique_ptr<ForegroundProbe> (*make_probe)();
    std::unique_ptr<InputReader> (*make_reader)();
    std::string_view probe_fallback_note;
    std::string_view reader_fallback_note;
};

std::span<const LinuxBackend> linux_backends();
// The entry of `backend`; X11's for one the table does not hold.
const LinuxBackend& linux_backend(DesktopBackend backend);

BackendChoice choose_linux_backend(const WaylandSession& session);

// The one sentence for the user about the extension's state; empty when it
// answers.
std::string gnome_extension_note(GnomeExtension state);

}  // namespace fok
