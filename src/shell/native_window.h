// The program's window as the system knows it, for the platform modules that
// talk to the system directly. One implementation per platform family;
// each answer is none (null or 0) where the window is not of that kind.
#pragma once

struct SDL_Window;

namespace fok {

// The HWND, where the session end arrives as window messages and the scale
// is asked per monitor; null elsewhere.
void* native_window(SDL_Window* window);

// SDL's own X11 connection (a Display*), or null.
void* x11_display(SDL_Window* window);

// The window's id for the cover watch: the X11 Window or the HWND.
unsigned long long system_window_id(SDL_Window* window);

}  // namespace fok
