// Whether anybody can see the program's window: drawing a window that is
// entirely covered by others costs as much as drawing a visible one and shows
// nothing. Minimised and hidden windows are told by the shell's own window
// events; this covers what those do not say.
#pragma once

#include <memory>

namespace fok {

class WindowCover {
public:
    virtual ~WindowCover() = default;
    // True only when the system says for certain that none of the window can
    // be seen (covered by other windows on X11 without a compositor, on
    // another virtual desktop on Windows). When in doubt, false. Never blocks.
    virtual bool fully_covered() = 0;
};

// `native_window` is the X11 Window id (as an integer) or the HWND. Never null:
// where nothing can be told, fully_covered() stays false.
std::unique_ptr<WindowCover> watch_window_cover(unsigned long long native_window);

}  // namespace fok
