// Resizing of pictures for the font atlas (see image.h).
#include "utils/image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace fok {
namespace {

// One axis of resize_area.
PremultipliedImage resize_axis(const PremultipliedImage& src, int target, bool horizontal) {
    const int src_len = horizontal ? src.width : src.height;
    const int other = horizontal ? src.height : src.width;
    PremultipliedImage out;
    out.width = horizontal ? target : src.width;
    out.height = horizontal ? src.height : target;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0.0f);
    const double step = static_cast<double>(src_len) / target;
    for (int t = 0; t < target; ++t) {
        const double from = t * step;
        const double to = std::min<double>(src_len, (t + 1) * step);
        for (int s = static_cast<int>(from); s < src_len && s < to; ++s) {
            const double w = (std::min<double>(to, s + 1) - std::max<double>(from, s)) / step;
            if (w <= 0) continue;
            for (int o = 0; o < other; ++o) {
                const int sx = horizontal ? s : o;
                const int sy = horizontal ? o : s;
                const int tx = horizontal ? t : o;
                const int ty = horizontal ? o : t;
                const float* in = &src.pixels[(static_cast<std::size_t>(sy) * src.width + sx) * 4];
                float* acc = &out.pixels[(static_cast<std::size_t>(ty) * out.width + tx) * 4];
                for (int c = 0; c < 4; ++c) acc[c] += static_cast<float>(in[c] * w);
            }
        }
    }
    return out;
}

}  // namespace

PremultipliedImage resize_area(const PremultipliedImage& src, int width, int height) {
    return resize_axis(resize_axis(src, width, true), height, false);
}

PremultipliedImage premultiplied(const RgbaImage& src) {
    PremultipliedImage p{src.width, src.height, std::vector<float>(src.pixels.size())};
    for (std::size_t i = 0; i < src.pixels.size(); i += 4) {
        const float a = src.pixels[i + 3] / 255.0f;
        for (int c = 0; c < 3; ++c) p.pixels[i + c] = src.pixels[i + c] / 255.0f * a;
        p.pixels[i + 3] = a;
    }
    return p;
}

RgbaImage to_straight(const PremultipliedImage& src) {
    RgbaImage out;
    out.width = src.width;
    out.height = src.height;
    out.pixels.assign(src.pixels.size(), 0);
    for (std::size_t i = 0; i < src.pixels.size(); i += 4) {
        const float a = std::clamp(src.pixels[i + 3], 0.0f, 1.0f);
        if (a <= 0.0f) continue;
        for (int c = 0; c < 3; ++c) {
            out.pixels[i + c] =
                static_cast<std::uint8_t>(std::lround(std::clamp(src.pixels[i + c] / a, 0.0f, 1.0f) * 255.0f));
        }
        out.pixels[i + 3] = static_cast<std::uint8_t>(std::lround(a * 255.0f));
    }
    return out;
}

}  // namespace fok
