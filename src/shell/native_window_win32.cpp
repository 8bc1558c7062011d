// The window's Win32 side, through SDL's window manager info: its HWND. There
// is no X11 connection here.
#include "shell/native_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

namespace fok {

void* native_window(SDL_Window* window) {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return nullptr;
    return info.info.win.window;
}

void* x11_display(SDL_Window*) {
    return nullptr;
}

unsigned long long system_window_id(SDL_Window* window) {
    return reinterpret_cast<std::uintptr_t>(native_window(window));
}

}  // namespace fok
