// PNG bytes (the only format decode_image takes) to a named texture the GUI
// can draw, through the texture-upload seam.
#pragma once

#include "shell/texture.h"

#include <memory>
#include <span>
#include <string>
#include <variant>

namespace fok {

// The texture, or the decoder's error text (no texture is created then).
using TextureResult = std::variant<std::unique_ptr<Texture>, std::string>;

TextureResult load_embedded_texture(TextureUploader& uploader, std::span<const unsigned char> bytes,
                                    const std::string& name);

}  // namespace fok
