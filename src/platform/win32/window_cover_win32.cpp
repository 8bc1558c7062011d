// Windows composites every window, so covering one changes nothing we could
// save; a window on another virtual desktop, though, is cloaked by the
// desktop window manager and nobody sees it. Minimised windows the shell
// knows from its own window events.
#include "platform/window_cover.h"

#include <windows.h>
#include <dwmapi.h>

#include <cstdint>

namespace fok {
namespace {

class Win32WindowCover final : public WindowCover {
public:
    explicit Win32WindowCover(HWND window) : window_(window) {}

    bool fully_covered() override {
        if (window_ == nullptr) return false;
        DWORD cloaked = 0;
        if (DwmGetWindowAttribute(window_, DWMWA_CLOAKED, &cloaked, sizeof cloaked) != S_OK) return false;
        return cloaked != 0;
    }

private:
    HWND window_;
};

}  // namespace

std::unique_ptr<WindowCover> watch_window_cover(unsigned long long native_window) {
    return std::make_unique<Win32WindowCover>(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(native_window)));
}

}  // namespace fok
