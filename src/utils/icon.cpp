// The ICO container reader behind the window icon: directory, choice of the
// largest image, PNG entries through stb_image, bitmap entries converted here.
#include "utils/icon.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fok {
namespace {

constexpr std::size_t k_icondir_size = 6;
constexpr std::size_t k_entry_size = 16;
constexpr std::size_t k_bitmap_header_size = 40;
// An ICO image is at most 256 px a side; a bitmap that claims more is corrupt.
constexpr std::int64_t k_max_side = 256;

std::uint16_t read_u16(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t read_u32(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::int32_t read_i32(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::int32_t>(read_u32(b, at));
}

struct Entry {
    int width = 0;
    int height = 0;
    int bit_count = 0;
    std::span<const unsigned char> data;
};

// A bitmap entry: BITMAPINFOHEADER with the height of colour plus mask, rows
// bottom-up, BGRA (32 bit) or BGR (24 bit), then the 1-bit AND mask.
DecodeResult decode_bitmap(std::span<const unsigned char> data) {
    if (data.size() < k_bitmap_header_size) return std::string("ICO: Bitmap-Kopf abgeschnitten");
    const std::uint32_t header_size = read_u32(data, 0);
    const std::int64_t width = read_i32(data, 4);
    const std::int64_t double_height = read_i32(data, 8);
    const std::uint16_t planes = read_u16(data, 12);
    const std::uint16_t bit_count = read_u16(data, 14);
    const std::uint32_t compression = read_u32(data, 16);

    if (header_size < k_bitmap_header_size || header_size > data.size()) {
        return std::string("ICO: ungültige Bitmap-Kopfgröße");
    }
    if (planes != 1 || compression != 0) return std::string("ICO: nicht unterstütztes Bitmap-Format");
    if (bit_count != 32 && bit_count != 24) {
        return std::string("ICO: nicht unterstützte Farbtiefe ") + std::to_string(bit_count);
    }
    // The height covers colour plane and mask, so it is twice the picture's.
    if (width <= 0 || width > k_max_side || double_height <= 0 || double_height % 2 != 0 ||
        double_height / 2 > k_max_side) {
        return std::string("ICO: ungültige Bitmap-Maße");
    }
    const std::int64_t height = double_height / 2;

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t colour_stride = (w * bit_count + 31) / 32 * 4;
    const std::size_t mask_stride = (w + 31) / 32 * 4;
    const std::size_t colour_at = header_size;
    const std::size_t mask_at = colour_at + colour_stride * h;
    if (mask_at > data.size()) return std::string("ICO: Bitmap-Daten abgeschnitten");
    // Old 32-bit icons leave the alpha at zero and rely on the mask; 24-bit
    // ones have nothing else. A missing mask then means fully opaque.
    const bool has_mask = mask_at + mask_stride * h <= data.size();

    RgbaImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(w * h * 4);
    const std::size_t bytes_per_pixel = bit_count / 8u;
    bool any_alpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t src_row = colour_at + (h - 1 - y) * colour_stride;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t s = src_row + x * bytes_per_pixel;
            std::uint8_t* d = &image.pixels[(y * w + x) * 4];
            d[0] = data[s + 2];
            d[1] = data[s + 1];
            d[2] = data[s];
            d[3] = bit_count == 32 ? data[s + 3] : 0;
            any_alpha = any_alpha || d[3] != 0;
        }
    }
    if (!any_alpha) {
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t mask_row = mask_at + (h - 1 - y) * mask_stride;
            for (std::size_t x = 0; x < w; ++x) {
                const bool transparent = has_mask && (data[mask_row + x / 8] & (0x80u >> (x % 8))) != 0;
                image.pixels[(y * w + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return image;
}

}  // namespace

DecodeResult decode_ico_largest(std::span<const unsigned char> bytes) {
    if (bytes.size() < k_icondir_size) return std::string("ICO: Kopf abgeschnitten");
    if (read_u16(bytes, 0) != 0 || read_u16(bytes, 2) != 1) return std::string("ICO: keine Icon-Datei");
    const std::size_t count = read_u16(bytes, 4);
    if (count == 0) return std::string("ICO: keine Bilder enthalten");
    if (bytes.size() < k_icondir_size + count * k_entry_size) {
        return std::string("ICO: Verzeichnis abgeschnitten");
    }

    Entry best;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = k_icondir_size + i * k_entry_size;
        Entry e;
        e.width = bytes[at] == 0 ? 256 : bytes[at];
        e.height = bytes[at + 1] == 0 ? 256 : bytes[at + 1];
        e.bit_count = read_u16(bytes, at + 6);
        const std::uint64_t size = read_u32(bytes, at + 8);
        const std::uint64_t offset = read_u32(bytes, at + 12);
        if (size == 0 || offset + size > bytes.size()) {
            return std::string("ICO: Bild ") + std::to_string(i + 1) + " liegt außerhalb der Datei";
        }
        e.data = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
        const long area = static_cast<long>(e.width) * e.height;
        const long best_area = static_cast<long>(best.width) * best.height;
        if (!found || area > best_area || (area == best_area && e.bit_count > best.bit_count)) {
            best = e;
            found = true;
        }
    }

    // stb sees the PNG entries only; bitmap entries are read here.
    if (has_png_signature(best.data)) return decode_image(best.data);
    return decode_bitmap(best.data);
}

}  // namespace fok
