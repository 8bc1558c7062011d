// Windows: WGL swaps the whole frame. Its software renderer (GDI Generic)
// draws on the calling thread anyway, and Microsoft Basic Render's threads
// are Direct3D's to decide; neither reads an environment variable of ours.
#include "shell/gl_present.h"

namespace fok {

SoftwareRasterThreads::SoftwareRasterThreads() = default;
SoftwareRasterThreads::~SoftwareRasterThreads() = default;

std::unique_ptr<GlPresenter> make_gl_presenter(SDL_Window* window) {
    return make_whole_swap(window);
}

}  // namespace fok
