// Picture decoding through stb_image: PNG only, always 8-bit RGBA out.
// Debian's libstb carries the implementation, so no define here.
#include "utils/image.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fok {
namespace {

constexpr std::array<unsigned char, 8> k_png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// stb's reasons are short ASCII texts, except one: for an unknown PNG chunk it
// pastes the chunk's four type bytes from the file into the text, which can be
// control bytes, invalid UTF-8 or a NUL that leaves the text empty.
std::string failure_text() {
    const char* reason = stbi_failure_reason();
    std::string text = reason != nullptr ? reason : "";
    for (char& c : text) {
        if (c < 0x20 || c > 0x7e) c = '?';
    }
    if (text.empty()) text = "unbekannter Fehler beim Dekodieren";
    return text;
}

// stb grows its chunk buffer to the length a chunk declares before it
// reads the chunk, so a few bytes declaring a 2 GB chunk would cost 2 GB:
// every chunk up to the end chunk must lie inside the bytes. A cut inside a
// chunk's header is left to stb, which reports it.
bool chunks_inside(std::span<const unsigned char> bytes) {
    std::size_t at = k_png_signature.size();
    while (bytes.size() - at >= 8) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        const std::size_t left = bytes.size() - at - 8;  // after length and type
        if (length > left || left - length < 4) return false;
        const bool end = std::equal(bytes.begin() + at + 4, bytes.begin() + at + 8, "IEND");
        at += 12 + static_cast<std::size_t>(length);
        if (end) break;
    }
    return true;
}

}  // namespace

bool has_png_signature(std::span<const unsigned char> bytes) {
    return bytes.size() >= k_png_signature.size() &&
           std::equal(k_png_signature.begin(), k_png_signature.end(), bytes.begin());
}

DecodeResult decode_image(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return std::string("keine Bilddaten");
    // stb takes an int length; anything larger is no picture we ship.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::string("Bilddaten zu groß");
    // With the signature, stb's format test picks its PNG reader and no
    // other: a PNG it cannot read is an error, never a retry as another
    // format.
    if (!has_png_signature(bytes)) return std::string("kein PNG-Bild");
    if (!chunks_inside(bytes)) return std::string("PNG abgeschnitten");

    int width = 0;
    int height = 0;
    int channels_in_file = 0;
    const std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels_in_file, 4));
    if (!pixels) return failure_text();
    if (width <= 0 || height <= 0) return std::string("Bild ohne Pixel");

    RgbaImage image;
    image.width = width;
    image.height = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    image.pixels.assign(pixels.get(), pixels.get() + count);
    return image;
}

}  // namespace fok
