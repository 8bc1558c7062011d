// Decoded pictures as 8-bit RGBA, the decoder entry points (stb_image for
// PNG, our own reader for the ICO container), and the resizing the font
// atlas needs for glyphs and pictures.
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

// True when `bytes` begin with the eight bytes every PNG file begins with.
bool has_png_signature(std::span<const unsigned char> bytes);

// A PNG of at least 1 x 1 pixels; every other format is refused before the
// decoder sees it (all our pictures are PNG, and stb_image's readers of
// the others have had faults of their own on hostile input).
DecodeResult decode_image(std::span<const unsigned char> bytes);

// Premultiplied RGBA in 0..1: averaging it over an area is exact, where
// averaging straight alpha would darken the edges of a colour picture.
struct PremultipliedImage {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;  // width * height * 4, rows top to bottom
};

// `src` at `width` x `height` (both at least 1), an area average: every
// target pixel takes the mean of the source area it covers, partly covered
// source pixels by their share. A box filter of the exact footprint: no
// ringing, and a strong reduction (a 109-pixel emoji strike to 14 pixels)
// keeps every source pixel's weight.
PremultipliedImage resize_area(const PremultipliedImage& src, int width, int height);

// Straight 8-bit pixels premultiplied into 0..1, as resize_area takes them.
PremultipliedImage premultiplied(const RgbaImage& src);

// Back to straight alpha, each channel rounded to the nearest step; a fully
// transparent pixel is 0, 0, 0, 0.
RgbaImage to_straight(const PremultipliedImage& src);

}  // namespace fok
