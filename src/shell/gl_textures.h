// The texture seam on OpenGL: pictures the app uploads become GL textures the
// toolkit draws. Needs the window's GL context current; frees a released
// texture only after the frame that may still draw it.
#pragma once

#include "shell/texture.h"

#include <SDL_opengl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fok {

class GlTextures final : public TextureUploader {
public:
    void* upload(const std::string& name, int width, int height, const std::uint8_t* rgba) override;
    // The texture may be referenced by this frame's draw lists.
    void release(void* id) override;
    // After the frame has been rendered.
    void free_released();

private:
    std::vector<GLuint> released_;
};

}  // namespace fok
