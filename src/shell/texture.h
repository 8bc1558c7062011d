// Texture upload seam: RGBA pixels to a GPU texture the GUI can draw, and its
// release. Real: OpenGL through the shell; tests count uploads and releases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fok {

class TextureUploader {
public:
    virtual ~TextureUploader() = default;
    // Linear minification and magnification, edges clamped. Returns the
    // toolkit's texture id (ImTextureID).
    virtual void* upload(const std::string& name, int width, int height, const std::uint8_t* rgba) = 0;
    // The GPU copy may still be drawn in the current frame: the real uploader
    // frees it after the frame has been rendered.
    virtual void release(void* id) = 0;
};

// A texture handle; dropping it releases the texture.
class Texture {
public:
    Texture(TextureUploader& owner, void* id, std::string name, int width, int height)
        : owner_(owner), id_(id), name_(std::move(name)), width_(width), height_(height) {}
    ~Texture() { owner_.release(id_); }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    void* id() const { return id_; }
    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    TextureUploader& owner_;
    void* id_;
    std::string name_;
    int width_;
    int height_;
};

}  // namespace fok
