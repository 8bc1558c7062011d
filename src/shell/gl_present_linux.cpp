// Linux: SDL's context is GLX on X11 (EGL when the user forces it, or on
// SDL's Wayland driver). A frame's changed part reaches the X server or the
// compositor as the only damage through EGL's swap with damage, or on GLX
// through MESA_copy_sub_buffer, which copies just that part of the fully
// drawn back buffer to the window. Without either, every frame is a swap.
// The GL libraries are the ones SDL loaded for its context, looked up by
// name; none is loaded here, so a build needs no EGL or GLX library of its
// own, and a library SDL did not load is not the context's.
#include "shell/gl_present.h"

#include "shell/frame_damage.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_egl.h>
#include <dlfcn.h>

#include <algorithm>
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

// A function of a library the process has loaded already, or null.
template <typename Function>
Function loaded_function(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto* function = reinterpret_cast<Function>(dlsym(handle, name));
    dlclose(handle);  // SDL holds the library
    return function;
}

constexpr const char* k_egl_library = "libEGL.so.1";
constexpr const char* k_glx_library = "libGL.so.1";

std::unique_ptr<GlPresenter> egl_presenter(SDL_Window* window) {
    const auto current_context = loaded_function<PFNEGLGETCURRENTCONTEXTPROC>(k_egl_library, "eglGetCurrentContext");
    const auto current_display = loaded_function<PFNEGLGETCURRENTDISPLAYPROC>(k_egl_library, "eglGetCurrentDisplay");
    const auto current_surface = loaded_function<PFNEGLGETCURRENTSURFACEPROC>(k_egl_library, "eglGetCurrentSurface");
    const auto query_string = loaded_function<PFNEGLQUERYSTRINGPROC>(k_egl_library, "eglQueryString");
    const auto proc_address = loaded_function<PFNEGLGETPROCADDRESSPROC>(k_egl_library, "eglGetProcAddress");
    if (!current_context || !current_display || !current_surface || !query_string || !proc_address) return nullptr;
    if (current_context() == EGL_NO_CONTEXT) return nullptr;
    EGLDisplay display = current_display();
    EGLSurface surface = current_surface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return nullptr;
    const char* extensions = query_string(display, EGL_EXTENSIONS);
    PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC swap = nullptr;
    const char* means = nullptr;
    if (has_extension(extensions, "EGL_KHR_swap_buffers_with_damage")) {
        swap = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(proc_address("eglSwapBuffersWithDamageKHR"));
        means = "EGL_KHR_swap_buffers_with_damage";
    } else if (has_extension(extensions, "EGL_EXT_swap_buffers_with_damage")) {
        swap = reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEEXTPROC>(proc_address("eglSwapBuffersWithDamageEXT"));
        means = "EGL_EXT_swap_buffers_with_damage";
    }
    if (swap == nullptr) return nullptr;
    return std::make_unique<PartialPresent>(window, means,
                                            [display, surface, swap](const std::vector<ScreenRect>& rects) {
                                                std::vector<EGLint> flat;
                                                flat.reserve(rects.size() * 4);
                                                for (const ScreenRect& r : rects) {
                                                    flat.insert(flat.end(), {r.x, r.y, r.width, r.height});
                                                }
                                                swap(display, surface, flat.data(), static_cast<EGLint>(rects.size()));
                                            });
}

std::unique_ptr<GlPresenter> glx_presenter(SDL_Window* window) {
    using CurrentContext = GLXContext (*)();
    using CurrentDisplay = Display* (*)();
    using CurrentDrawable = GLXDrawable (*)();
    using QueryExtensions = const char* (*)(Display*, int);
    using ProcAddress = void (*(*)(const GLubyte*))();
    using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
    const auto current_context = loaded_function<CurrentContext>(k_glx_library, "glXGetCurrentContext");
    const auto current_display = loaded_function<CurrentDisplay>(k_glx_library, "glXGetCurrentDisplay");
    const auto current_drawable = loaded_function<CurrentDrawable>(k_glx_library, "glXGetCurrentDrawable");
    const auto query_extensions = loaded_function<QueryExtensions>(k_glx_library, "glXQueryExtensionsString");
    const auto proc_address = loaded_function<ProcAddress>(k_glx_library, "glXGetProcAddressARB");
    if (!current_context || !current_display || !current_drawable || !query_extensions || !proc_address) {
        return nullptr;
    }
    if (current_context() == nullptr) return nullptr;
    Display* display = current_display();
    const GLXDrawable drawable = current_drawable();
    if (display == nullptr || drawable == 0) return nullptr;
    if (!has_extension(query_extensions(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer")) {
        return nullptr;
    }
    const auto copy =
        reinterpret_cast<CopySubBuffer>(proc_address(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    if (copy == nullptr) return nullptr;
    return std::make_unique<PartialPresent>(window, "GLX_MESA_copy_sub_buffer",
                                            [display, drawable, copy](const std::vector<ScreenRect>& rects) {
                                                // One copy around them all: Mesa 25's software
                                                // rasteriser puts the whole window for each copy.
                                                const ScreenRect r = around(rects);
                                                copy(display, drawable, r.x, r.y, r.width, r.height);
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
    std::unique_ptr<GlPresenter> presenter = egl_presenter(window);
    if (!presenter) presenter = glx_presenter(window);
    if (!presenter) presenter = make_whole_swap(window);
    return presenter;
}

}  // namespace fok
