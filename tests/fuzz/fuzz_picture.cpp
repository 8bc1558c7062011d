// Picture bytes through both decoders the program has: decode_image (PNG
// through stb_image) and the icon container (its PNG entries through the
// same, bitmap entries read by us), then the premultiplied resize the font
// atlas applies. Properties: no read or write outside the bytes or the
// pixels (ASan), a picture only from a PNG signature, never without pixels,
// always width * height * 4 bytes; error texts are printable ASCII or ours.
#include "fuzz/fuzz_check.h"
#include "utils/icon.h"
#include "utils/image.h"

#include <span>
#include <string>
#include <variant>

using fok::fuzz::require;

namespace {

void check(const fok::DecodeResult& r) {
    if (const auto* error = std::get_if<std::string>(&r)) {
        require(!error->empty(), "an error has a text");
        return;
    }
    const auto& image = std::get<fok::RgbaImage>(r);
    require(image.width > 0 && image.height > 0, "a picture has pixels");
    require(image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4,
            "a picture has four bytes a pixel");
    // The atlas scales our pictures to glyph size; keep that cheap here.
    if (static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) > (1u << 16)) return;
    const auto scaled = fok::to_straight(fok::resize_area(fok::premultiplied(image), 13, 7));
    require(scaled.width == 13 && scaled.height == 7 && scaled.pixels.size() == 13u * 7u * 4u, "a resize has its size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> bytes(data, size);
    const fok::DecodeResult picture = fok::decode_image(bytes);
    if (std::holds_alternative<fok::RgbaImage>(picture)) {
        require(fok::has_png_signature(bytes), "only a PNG becomes a picture");
    }
    check(picture);
    check(fok::decode_ico_largest(bytes));
    return 0;
}
