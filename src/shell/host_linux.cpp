// Linux with glibc: the window is an X client (through XWayland on a Wayland
// session), and glibc's heap gives freed pages back on request.
#include "shell/host.h"

#include <SDL.h>
#include <malloc.h>

#include <cstdlib>

namespace fok {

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
