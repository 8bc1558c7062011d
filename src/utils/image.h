// Decoded pictures as 8-bit RGBA, and the decoder entry points (stb_image for
// PNG and friends, our own reader for the ICO container).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace fok {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;  // width * height * 4, rows top to bottom, alpha unmultiplied
    int width = 0;
    int height = 0;
};

// The picture, or the decoder's error text.
using DecodeResult = std::variant<RgbaImage, std::string>;

// Any format stb_image recognises from the leading bytes.
DecodeResult decode_image(std::span<const unsigned char> bytes);

}  // namespace fok
