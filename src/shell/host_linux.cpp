// Linux with glibc: the window is an X client (through XWayland on a Wayland
// session), and glibc's heap gives freed pages back on request.
#include "shell/host.h"

#include <SDL.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace fok {

void keep_session_bus_from_autolaunching() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return;
    // The bus of the user's session manager (systemd, dbus-broker): found
    // without the variable, by libdbus and sd-bus alike.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        struct stat st {};
        const std::string socket = std::string(runtime) + "/bus";
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    // Without either, libdbus and GLib fall back to "autolaunch:", which
    // starts dbus-launch and a daemon that stay until the X server ends. An
    // address of a kind no library knows makes each of them fail at once,
    // as on a system without any bus, and starts nothing; the children we
    // start inherit it and start nothing either.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void prefer_video_driver() {
    // Without this SDL quietly picks an offscreen driver when there is no X
    // display, and the user would get a window nobody can see. The foreground
    // tracking does not depend on it (on Wayland sessions it asks the
    // compositor); the window itself is an X client, on XWayland there. A
    // user who names a driver gets that one.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

void give_back_free_memory() {
    malloc_trim(0);
}

}  // namespace fok
