// The window's X11 side, through SDL's window manager info. A user who picked
// another SDL video driver gets none of it, and the modules that need it stay
// inert.
#include "shell/native_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace fok {
namespace {

// What SDL tells of the window on the system's side; subsystem unknown when
// it cannot.
SDL_SysWMinfo system_info(SDL_Window* window) {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) info.subsystem = SDL_SYSWM_UNKNOWN;
    return info;
}

}  // namespace

void* native_window(SDL_Window*) {
    return nullptr;
}

void* x11_display(SDL_Window* window) {
    const SDL_SysWMinfo info = system_info(window);
    return info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
}

unsigned long long system_window_id(SDL_Window* window) {
    const SDL_SysWMinfo info = system_info(window);
    return info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
}

}  // namespace fok
