// The program's window icon: the largest image of the embedded icon file.
#pragma once

#include "utils/image.h"

#include <optional>
#include <span>

namespace fok {

// Decodes the embedded icon. On failure appends "Fehler beim Laden des Icons: "
// and the error to the crash log and returns none.
std::optional<RgbaImage> load_window_icon();
// The same for any ICO bytes (tests feed a corrupt one).
std::optional<RgbaImage> load_window_icon(std::span<const unsigned char> ico_bytes);

}  // namespace fok
