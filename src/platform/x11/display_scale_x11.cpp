// Xft.dpi from the resource database the desktop keeps on the root window
// (RESOURCE_MANAGER, as `xrdb -query` shows it), read on a short connection of
// its own: toolkits take it from there, so we match their text size.
#include "platform/display_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "utils/display_scale.h"

namespace fok {
namespace {

std::optional<std::string> xft_dpi() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::string> value;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue v{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &v) && v.addr != nullptr) {
                value = std::string(v.addr, strnlen(v.addr, v.size));
            }
            XrmDestroyDatabase(db);
        }
    }
    XCloseDisplay(display);
    return value;
}

}  // namespace

float display_scale(void*) {
    const char* gdk = std::getenv("GDK_SCALE");
    return scale_from_desktop_settings(xft_dpi(), gdk != nullptr ? std::optional<std::string_view>(gdk) : std::nullopt);
}

}  // namespace fok
