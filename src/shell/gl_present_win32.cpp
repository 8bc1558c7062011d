// Windows: WGL swaps the whole frame. Its software renderer (GDI Generic)
// draws on the calling thread anyway, and Microsoft Basic Render's threads
// are Direct3D's to decide; neither reads an environment variable of ours.
#include "shell/gl_present.h"

#include <SDL.h>

namespace fok {
namespace {

class WholeSwap final : public GlPresenter {
public:
    explicit WholeSwap(SDL_Window* window) : window_(window) {}
    void present(const ImDrawData&) override { SDL_GL_SwapWindow(window_); }
    const char* means() const override { return "whole swap"; }

private:
    SDL_Window* window_;
};

}  // namespace

SoftwareRasterThreads::SoftwareRasterThreads() = default;
SoftwareRasterThreads::~SoftwareRasterThreads() = default;

std::unique_ptr<GlPresenter> make_gl_presenter(SDL_Window* window) {
    return std::make_unique<WholeSwap>(window);
}

}  // namespace fok
