// Foreground window title on Windows: GetForegroundWindow, then
// GetWindowTextW into a 256-unit buffer, converted strictly to UTF-8.
#include "platform/foreground.h"

#include <windows.h>

#include <array>
#include <string>

#include "utils/utf.h"

namespace fok {
namespace {

class Win32ForegroundProbe final : public ForegroundProbe {
public:
    std::optional<std::string> foreground_window_title() override {
        HWND window = GetForegroundWindow();
        if (window == nullptr) return std::nullopt;  // activation is passing between windows

        // The system copies at most 255 units and the terminating zero.
        std::array<wchar_t, title_max_utf16_units + 1> buffer{};
        const int copied = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
        if (copied <= 0) return std::nullopt;  // untitled, or the window is gone

        // wchar_t is UTF-16 here but a distinct type from char16_t.
        std::u16string units(buffer.begin(), buffer.begin() + copied);
        // A cut inside a surrogate pair drops the half instead of the title.
        return utf16_to_utf8(cap_utf16(units));
    }
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    return std::make_unique<Win32ForegroundProbe>();
}

}  // namespace fok
