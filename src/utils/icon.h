// The ICO container reader: the largest image of an icon file as RGBA.
#pragma once

#include "utils/image.h"

#include <optional>
#include <span>

namespace fok {

// Picks the largest image of an ICO container (PNG or 32-bit BMP entry) and
// decodes it to RGBA; the error text on failure.
DecodeResult decode_ico_largest(std::span<const unsigned char> bytes);

}  // namespace fok
