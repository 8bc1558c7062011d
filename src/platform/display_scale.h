// The scale the desktop asks programs to draw text and sizes at (1 = 96
// DPI), so that the interface is as large, and as sharp, as the rest of the
// desktop.
#pragma once

namespace fok {

// native_window: the program's window (HWND on Windows), or null before it
// exists. Windows answers for the monitor the window is on (the primary one
// without a window); X11 has one setting for the whole display (Xft.dpi, else
// $GDK_SCALE). 1 when the desktop says nothing usable.
float display_scale(void* native_window);

}  // namespace fok
