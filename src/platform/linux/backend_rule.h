// The rule that picks Wayland or X11 on Linux from what the session offers,
// apart from the probing so that every case is tested without a compositor.
#pragma once

#include <string_view>

#include "platform/desktop_backend.h"

namespace fok {

struct WaylandSession {
    bool display_named = false;  // WAYLAND_DISPLAY is set and not empty
    bool connected = false;
    bool foreign_toplevels = false;  // zwlr_foreign_toplevel_manager_v1
    bool idle_notifier = false;      // ext_idle_notifier_v1 or org_kde_kwin_idle
    bool seat = false;               // wl_seat
    // Asked on the session bus only when the compositor names no toplevels.
    bool kwin = false;             // org.kde.KWin has an owner
    bool gnome_shell = false;      // org.gnome.Shell
    bool gnome_extension = false;  // our extension answers inside it
};

// The extension's folder name, which is also the word to enable it by.
inline constexpr std::string_view k_gnome_extension_uuid = "fokulator@fokulator";

BackendChoice choose_linux_backend(const WaylandSession& session);

}  // namespace fok
