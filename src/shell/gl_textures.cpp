// OpenGL textures for the app's pictures: linear filtering, edges clamped,
// rows packed tight.
#include "shell/gl_textures.h"

namespace fok {

void* GlTextures::upload(const std::string&, int width, int height, const std::uint8_t* rgba) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(tex));
}

void GlTextures::release(void* id) {
    released_.push_back(static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id)));
}

void GlTextures::free_released() {
    if (released_.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(released_.size()), released_.data());
    released_.clear();
}

}  // namespace fok
