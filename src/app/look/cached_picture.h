// A picture decoded and uploaded once and kept until released, for a window
// that draws the same picture every frame while it is open. Draws nothing.
#pragma once

#include "app/look/embedded_texture.h"
#include "shell/texture.h"

#include <optional>
#include <span>
#include <string>

namespace fok {

class CachedPicture {
public:
    // The texture, or the decoder's error text. Decodes and uploads only when
    // nothing is kept: neither a texture nor a failure is redone before
    // release().
    const TextureResult& get(TextureUploader& uploader, std::span<const unsigned char> bytes, const std::string& name);
    // Drops what is kept; a texture is released.
    void release() { kept_.reset(); }

private:
    std::optional<TextureResult> kept_;
};

}  // namespace fok
