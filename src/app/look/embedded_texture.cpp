// Decode to RGBA, upload with linear filtering, hand back an owning handle.
#include "app/look/embedded_texture.h"

#include "utils/image.h"

namespace fok {

TextureResult load_embedded_texture(TextureUploader& uploader, std::span<const unsigned char> bytes,
                                    const std::string& name) {
    DecodeResult decoded = decode_image(bytes);
    if (auto* error = std::get_if<std::string>(&decoded)) return std::move(*error);
    const RgbaImage& image = std::get<RgbaImage>(decoded);
    void* id = uploader.upload(name, image.width, image.height, image.pixels.data());
    return std::make_unique<Texture>(uploader, id, name, image.width, image.height);
}

}  // namespace fok
