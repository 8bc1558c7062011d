// Linux: SDL's context is GLX on X11 (EGL when the user forces it, or on
// SDL's Wayland driver). A frame's changed part reaches the X server or the
// compositor as the only damage through EGL's swap with damage, or on GLX
// through MESA_copy_sub_buffer, which copies just that part of the fully
// drawn back buffer to the window. Without either, every frame is a swap.
#include "shell/gl_present.h"

#include "shell/frame_damage.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace fok {
namespace {

constexpr const char* k_threads_variable = "LP_NUM_THREADS";

bool has_extension(const char* list, std::string_view name) {
    if (list == nullptr) return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

class WholeSwap final : public GlPresenter {
public:
    explicit WholeSwap(SDL_Window* window) : window_(window) {}
    void present(const ImDrawData&) override { SDL_GL_SwapWindow(window_); }
    const char* means() const override { return "whole swap"; }

private:
    SDL_Window* window_;
};

// Presents a list of rectangles, in GL's window coordinates (from the
// bottom left), of the back buffer just drawn.
using PresentPart = std::function<void(const std::vector<ScreenRect>& rects)>;

class PartialPresent final : public GlPresenter {
public:
    PartialPresent(SDL_Window* window, const char* means, PresentPart part)
        : window_(window), window_id_(SDL_GetWindowID(window)), means_(means), part_(std::move(part)) {
        SDL_AddEventWatch(&PartialPresent::watch, this);
    }
    ~PartialPresent() override { SDL_DelEventWatch(&PartialPresent::watch, this); }
    PartialPresent(const PartialPresent&) = delete;
    PartialPresent& operator=(const PartialPresent&) = delete;

    void present(const ImDrawData& data) override {
        if (pixels_lost_.exchange(false)) damage_.forget();
        const FrameChange change = damage_.change_to(data, *ImGui::GetIO().Fonts);
        if (change.whole) {
            SDL_GL_SwapWindow(window_);
            return;
        }
        if (change.rects.empty()) return;  // the window shows this frame already
        int height = 0;
        SDL_GL_GetDrawableSize(window_, nullptr, &height);
        std::vector<ScreenRect> from_bottom = change.rects;
        for (ScreenRect& r : from_bottom) r.y = height - r.y - r.height;
        part_(from_bottom);
    }
    const char* means() const override { return means_; }

private:
    // Whatever makes the system drop or replace the window's pixels makes
    // the next frame a whole one: the parts not told would be missing.
    static int watch(void* self, SDL_Event* event) {
        auto* presenter = static_cast<PartialPresent*>(self);
        if (event->type != SDL_WINDOWEVENT || event->window.windowID != presenter->window_id_) return 0;
        switch (event->window.event) {
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                presenter->pixels_lost_ = true;
                break;
            default:
                break;
        }
        return 0;
    }

    SDL_Window* window_;
    Uint32 window_id_;
    const char* means_;
    PresentPart part_;
    FrameDamage damage_;
    // Set by the event watch, which runs on the thread that posts the event.
    std::atomic<bool> pixels_lost_{false};
};

std::unique_ptr<GlPresenter> egl_presenter(SDL_Window* window) {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return nullptr;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swap = nullptr;
    const char* means = nullptr;
    if (has_extension(extensions, "EGL_KHR_swap_buffers_with_damage")) {
        swap = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(eglGetProcAddress("eglSwapBuffersWithDamageKHR"));
        means = "EGL_KHR_swap_buffers_with_damage";
    } else if (has_extension(extensions, "EGL_EXT_swap_buffers_with_damage")) {
        swap = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(eglGetProcAddress("eglSwapBuffersWithDamageEXT"));
        means = "EGL_EXT_swap_buffers_with_damage";
    }
    if (swap == nullptr) return nullptr;
    return std::make_unique<PartialPresent>(window, means, [display, surface, swap](const std::vector<ScreenRect>& rects) {
        std::vector<EGLint> flat;
        flat.reserve(rects.size() * 4);
        for (const ScreenRect& r : rects) flat.insert(flat.end(), {r.x, r.y, r.width, r.height});
        swap(display, surface, flat.data(), static_cast<EGLint>(rects.size()));
    });
}

std::unique_ptr<GlPresenter> glx_presenter(SDL_Window* window) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) return nullptr;
    if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer")) {
        return nullptr;
    }
    using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
    const auto copy = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (copy == nullptr) return nullptr;
    return std::make_unique<PartialPresent>(window, "GLX_MESA_copy_sub_buffer",
                                            [display, drawable, copy](const std::vector<ScreenRect>& rects) {
                                                // Each copy flushes the frame's drawing first.
                                                for (const ScreenRect& r : rects) {
                                                    copy(display, drawable, r.x, r.y, r.width, r.height);
                                                }
                                            });
}

}  // namespace

SoftwareRasterThreads::SoftwareRasterThreads() {
    if (std::getenv(k_threads_variable) != nullptr) return;
    set_ = ::setenv(k_threads_variable, k_threads, 1) == 0;
}

SoftwareRasterThreads::~SoftwareRasterThreads() {
    if (set_) ::unsetenv(k_threads_variable);
}

std::unique_ptr<GlPresenter> make_gl_presenter(SDL_Window* window) {
    std::unique_ptr<GlPresenter> presenter;
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        presenter = egl_presenter(window);
    } else if (glXGetCurrentContext() != nullptr) {
        presenter = glx_presenter(window);
    }
    if (!presenter) presenter = std::make_unique<WholeSwap>(window);
    return presenter;
}

}  // namespace fok
