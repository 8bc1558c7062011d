// The DPI Windows gives the monitor the window is on. Meaningful only for a
// program that declares itself per-monitor DPI aware (the manifest in
// fokulator.rc does); an unaware one is told 96 everywhere and stretched.
// GetDpiForWindow and GetDpiForSystem exist from Windows 10 1607 on, so they
// are looked up at run time; before that the screen's LOGPIXELSY stands in.
#include "platform/display_scale.h"

#include <windows.h>

#include "utils/display_scale.h"

namespace fok {
namespace {

using DpiForWindow = UINT(WINAPI*)(HWND);
using DpiForSystem = UINT(WINAPI*)();

template <typename Fn>
Fn user32_function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC f = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
    // Through void(*)() so the compiler accepts the cast between unrelated
    // function types.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(f));
}

UINT screen_dpi() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 96;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

float display_scale(void* native_window) {
    UINT dpi = 0;
    if (native_window != nullptr) {
        if (auto for_window = user32_function<DpiForWindow>("GetDpiForWindow")) {
            dpi = for_window(static_cast<HWND>(native_window));
        }
    } else if (auto for_system = user32_function<DpiForSystem>("GetDpiForSystem")) {
        dpi = for_system();
    }
    if (dpi == 0) dpi = screen_dpi();
    return scale_from_dpi(static_cast<double>(dpi));
}

}  // namespace fok
