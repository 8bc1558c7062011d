// Windows composites every window, so covering one changes nothing we could
// save; a window on another virtual desktop, though, is cloaked by the
// desktop window manager and nobody sees it. Minimised windows the shell
// knows from its own window events. The desktop window manager's library is
// looked up at run time, as the other calls newer than the oldest Windows
// we start on: without it nothing is ever covered.
#include "platform/window_cover.h"

#include <windows.h>

#include <cstdint>

namespace fok {
namespace {

// DWMWA_CLOAKED of dwmapi.h (Windows 8 on).
constexpr DWORD k_cloaked_attribute = 14;

using GetAttribute = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);

GetAttribute get_attribute() {
    static const GetAttribute call = [] {
        HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
        return dwm == nullptr ? nullptr
                              : reinterpret_cast<GetAttribute>(
                                    reinterpret_cast<void*>(GetProcAddress(dwm, "DwmGetWindowAttribute")));
    }();
    return call;
}

class Win32WindowCover final : public WindowCover {
public:
    explicit Win32WindowCover(HWND window) : window_(window) {}

    bool fully_covered() override {
        const GetAttribute call = get_attribute();
        if (window_ == nullptr || call == nullptr) return false;
        DWORD cloaked = 0;
        if (call(window_, k_cloaked_attribute, &cloaked, sizeof cloaked) != S_OK) return false;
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
