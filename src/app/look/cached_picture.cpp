// Loads on the first request after construction or release, then answers from
// what it keeps.
#include "app/look/cached_picture.h"

namespace fok {

const TextureResult& CachedPicture::get(TextureUploader& uploader, std::span<const unsigned char> bytes,
                                        const std::string& name) {
    if (!kept_) kept_ = load_embedded_texture(uploader, bytes, name);
    return *kept_;
}

}  // namespace fok
