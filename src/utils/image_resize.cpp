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

RgbaImage resize_square(const RgbaImage& src, int size) {
    RgbaImage out;
    out.width = size;
    out.height = size;
    out.pixels.assign(static_cast<std::size_t>(size) * size * 4, 0);
    const float sx = static_cast<float>(src.width) / size;
    const float sy = static_cast<float>(src.height) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int x0 = static_cast<int>(x * sx);
            const int y0 = static_cast<int>(y * sy);
            const int x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            // Premultiply while averaging so transparent edges do not darken.
            float acc[4] = {0, 0, 0, 0};
            int n = 0;
            for (int yy = y0; yy < std::min(y1, src.height); ++yy) {
                for (int xx = x0; xx < std::min(x1, src.width); ++xx) {
                    const std::uint8_t* p = &src.pixels[(static_cast<std::size_t>(yy) * src.width + xx) * 4];
                    const float a = p[3] / 255.0f;
                    acc[0] += p[0] * a;
                    acc[1] += p[1] * a;
                    acc[2] += p[2] * a;
                    acc[3] += p[3];
                    ++n;
                }
            }
            std::uint8_t* d = &out.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            if (n == 0 || acc[3] == 0) continue;
            const float alpha = acc[3] / n;
            const float inv = 255.0f / acc[3];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::clamp(acc[c] * inv, 0.0f, 255.0f));
            d[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
        }
    }
    return out;
}

}  // namespace fok
