// Loads the window icon and logs why when it cannot (see window_icon.h).
#include "app/look/window_icon.h"

#include "platform/crash_log.h"
#include "utils/embedded.h"
#include "utils/icon.h"

#include <string>
#include <utility>
#include <variant>

namespace fok {

std::optional<RgbaImage> load_window_icon() {
    return load_window_icon(embedded::icon());
}

std::optional<RgbaImage> load_window_icon(std::span<const unsigned char> ico_bytes) {
    DecodeResult result = decode_ico_largest(ico_bytes);
    if (auto* error = std::get_if<std::string>(&result)) {
        append_panic_log("Fehler beim Laden des Icons: " + *error);
        return std::nullopt;
    }
    return std::get<RgbaImage>(std::move(result));
}

}  // namespace fok
