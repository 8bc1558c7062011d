// The window icon: the largest image of the embedded ICO container as RGBA.
#pragma once

#include "utils/image.h"

#include <optional>
#include <span>

namespace fok {

// Picks the largest image of an ICO container (PNG or 32-bit BMP entry) and
// decodes it to RGBA; the error text on failure.
DecodeResult decode_ico_largest(std::span<const unsigned char> bytes);

// Decodes the embedded icon. On failure appends "Fehler beim Laden des Icons: "
// and the error to the crash log and returns none.
std::optional<RgbaImage> load_window_icon();
// The same for any ICO bytes (tests feed a corrupt one).
std::optional<RgbaImage> load_window_icon(std::span<const unsigned char> ico_bytes);

}  // namespace fok
