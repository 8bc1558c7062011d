// SDL2 + OpenGL 3 + Dear ImGui shell. Audio is not initialised here: the audio
// module brings its own subsystem up, so a broken audio driver cannot stop the
// window from opening.
#include "shell/shell.h"

#include "platform/display_scale.h"
#include "platform/session_end.h"
#include "platform/toolkit_input.h"
#include "platform/window_cover.h"
#include "shell/toolkit_versions.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <imgui_internal.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace fok {
namespace {

// The window's first size at scale 1.
constexpr int k_window_width = 800;
constexpr int k_window_height = 600;

class GlTextures final : public TextureUploader {
public:
    void* upload(const std::string&, int width, int height, const std::uint8_t* rgba) override {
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
    // The texture may be referenced by this frame's draw lists.
    void release(void* id) override { released_.push_back(static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id))); }

    void free_released() {
        if (released_.empty()) return;
        glDeleteTextures(static_cast<GLsizei>(released_.size()), released_.data());
        released_.clear();
    }

private:
    std::vector<GLuint> released_;
};

class SdlUrlOpener final : public UrlOpener {
public:
    void open_url(const std::string& url) override {
        // A failure to open the browser is not reported.
        (void)SDL_OpenURL(url.c_str());
    }
};

class ShellGui final : public Gui {
public:
    double time() const override { return ImGui::GetTime(); }
    void request_repaint() override { repaint_now_ = true; }
    void request_repaint_after(double seconds) override {
        // Rounded up: a frame a little early could miss what it waits for.
        const Uint64 at = SDL_GetTicks64() + static_cast<Uint64>(std::ceil(std::max(0.0, seconds) * 1000.0));
        if (at < deadline_) deadline_ = at;
    }

    // Milliseconds to wait before the next frame is due. Input (`pending`)
    // and repaint requests make it due at once, but never sooner than the
    // frame cap allows: events that come meanwhile join the same frame.
    // A window whose pixels are lost (`urgent`) is drawn without waiting
    // for the cap.
    int wait_ms(bool pending, bool urgent = false) const {
        if (urgent) return 0;
        Uint64 due = deadline_;
        if (pending || repaint_now_) due = 0;
        due = std::max(due, earliest_);
        const Uint64 now = SDL_GetTicks64();
        return due <= now ? 0 : static_cast<int>(due - now);
    }
    void begin_frame() {
        const Uint64 now = SDL_GetTicks64();
        repaint_now_ = false;
        deadline_ = now + k_max_frame_gap_ms;
        earliest_ = now + k_min_frame_gap_ms;
    }

private:
    static constexpr Uint64 k_max_frame_gap_ms = 1000;
    // About 30 frames a second: smooth enough for a pointer over the table,
    // a third of what a pointer's events asked for unpaced.
    static constexpr Uint64 k_min_frame_gap_ms = 33;
    bool repaint_now_ = true;
    Uint64 deadline_ = 0;
    Uint64 earliest_ = 0;
};

// The system's pointer shapes for the toolkit's cursors, set when the shape
// the toolkit wants changes.
class Cursors {
public:
    Cursors() {
        const SDL_SystemCursor shapes[ImGuiMouseCursor_COUNT] = {
            SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,
            SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW,
            SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO};
        for (int i = 0; i < ImGuiMouseCursor_COUNT; ++i) cursors_[i] = SDL_CreateSystemCursor(shapes[i]);
    }
    ~Cursors() {
        for (SDL_Cursor* c : cursors_) {
            if (c != nullptr) SDL_FreeCursor(c);
        }
    }
    Cursors(const Cursors&) = delete;
    Cursors& operator=(const Cursors&) = delete;

    void follow(ImGuiMouseCursor wanted) {
        if (wanted == shown_) return;
        shown_ = wanted;
        if (wanted == ImGuiMouseCursor_None) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor* c = cursors_[wanted];
        SDL_SetCursor(c != nullptr ? c : cursors_[ImGuiMouseCursor_Arrow]);
        SDL_ShowCursor(SDL_ENABLE);
    }

private:
    SDL_Cursor* cursors_[ImGuiMouseCursor_COUNT] = {};
    ImGuiMouseCursor shown_ = ImGuiMouseCursor_COUNT;  // none set yet
};

// A fingerprint of everything a frame would put on the screen: two frames
// with the same one look the same, so the second need not be drawn.
std::uint64_t look_of(const ImDrawData& data) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    const auto mix_bytes = [&h](const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 0x100000001b3ull;
            h ^= h >> 29;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        h = (h ^ tail ^ size) * 0x100000001b3ull;
        h ^= h >> 29;
    };
    const float frame[4] = {data.DisplaySize.x, data.DisplaySize.y, data.FramebufferScale.x, data.FramebufferScale.y};
    mix_bytes(frame, sizeof frame);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        mix_bytes(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
        mix_bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const float clip[4] = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
            const std::uint64_t rest[5] = {reinterpret_cast<std::uintptr_t>(cmd.TextureId), cmd.VtxOffset,
                                           cmd.IdxOffset, cmd.ElemCount,
                                           reinterpret_cast<std::uintptr_t>(cmd.UserCallback)};
            mix_bytes(clip, sizeof clip);
            mix_bytes(rest, sizeof rest);
        }
    }
    return h;
}

// What a widget's look may still follow from: once hover, the active widget
// or the window in focus stopped changing, so has the frame.
struct WidgetState {
    ImGuiID hovered = 0;
    ImGuiID active = 0;
    const void* hovered_window = nullptr;
    const void* focused_window = nullptr;
    int open_popups = 0;
    friend bool operator==(const WidgetState&, const WidgetState&) = default;
};

WidgetState widget_state() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return WidgetState{g.HoveredId, g.ActiveId, g.HoveredWindow, g.NavWindow, g.OpenPopupStack.Size};
}

struct SdlVideo {
    bool ok = false;
    SdlVideo() { ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

struct Window {
    SDL_Window* handle = nullptr;
    ~Window() {
        if (handle) SDL_DestroyWindow(handle);
    }
};

struct GlContext {
    SDL_GLContext handle = nullptr;
    ~GlContext() {
        if (handle) SDL_GL_DeleteContext(handle);
    }
};

struct ImGuiSession {
    bool sdl = false;
    bool gl = false;
    ImGuiSession() { ImGui::CreateContext(); }
    ~ImGuiSession() {
        if (gl) ImGui_ImplOpenGL3_Shutdown();
        if (sdl) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
};

// A build of the atlas frees its file copies and pixels inside the heap,
// which the C library may keep for good; a program that runs all day gives
// them back.
void give_back_free_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// What SDL tells of the window on the system's side; subsystem unknown when
// it cannot.
SDL_SysWMinfo system_info(SDL_Window* window) {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) info.subsystem = SDL_SYSWM_UNKNOWN;
    return info;
}

// The HWND where the session end arrives as window messages; none elsewhere.
void* native_window(SDL_Window* window) {
#ifdef _WIN32
    const SDL_SysWMinfo info = system_info(window);
    if (info.subsystem == SDL_SYSWM_WINDOWS) return info.info.win.window;
#else
    (void)window;
#endif
    return nullptr;
}

// SDL's own X11 connection, or null.
void* x11_display(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    const SDL_SysWMinfo info = system_info(window);
    if (info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
#else
    (void)window;
#endif
    return nullptr;
}

// The window's id for the cover watch: the X11 Window or the HWND.
unsigned long long system_window_id(SDL_Window* window) {
    const SDL_SysWMinfo info = system_info(window);
#ifdef _WIN32
    if (info.subsystem == SDL_SYSWM_WINDOWS) return reinterpret_cast<std::uintptr_t>(info.info.win.window);
#elif defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return info.info.x11.window;
#endif
    return 0;
}

// The toolkit's backend reads the pointer from SDL's global state, which
// SDL on X11 refreshes only on the raw events quiet_toolkit_global_input
// turned off. The pointer over our window, or held by a drag that started
// there, comes with the window's own events: that is the position.
void pointer_from_window_events(SDL_Window* window, ImGuiIO& io) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_GetMouseFocus() == window || ImGui::IsAnyMouseDown()) {
        set_pointer_position(io, ImVec2(static_cast<float>(x), static_cast<float>(y)));
    } else {
        set_pointer_position(io, ImVec2(-FLT_MAX, -FLT_MAX));
    }
}

void set_icon(SDL_Window* window, const RgbaImage& icon) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(icon.pixels.data()), icon.width, icon.height, 32, icon.width * 4,
        SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

}  // namespace

std::optional<std::string> run_shell(const std::string& app_name, ShellOptions options, const AppFactory& factory) {
#if defined(__linux__)
    // Without this SDL quietly picks an offscreen driver when there is no X
    // display, and the user would get a window nobody can see. Tracking needs
    // X11 anyway; a user who names a driver gets that one.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#endif
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The manifest already makes the process per-monitor DPI aware; telling
    // SDL too lets it follow a move to a monitor of another scale. Window
    // sizes stay in pixels.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    // Termination signals are ours: they end the loop like a close (SDL
    // would only know SIGINT and SIGTERM).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SdlVideo video;
    if (!video.ok) return sdl_error("SDL-Video konnte nicht gestartet werden");

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Window sizes are pixels (the program is DPI aware on Windows), so the
    // first size grows with the desktop's scale like the text inside, but
    // never beyond the screen: 200 % on a 1080p screen would not fit.
    const float start_scale = display_scale(nullptr);
    int width = static_cast<int>(std::lround(k_window_width * start_scale));
    int height = static_cast<int>(std::lround(k_window_height * start_scale));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w * 9 / 10);
        height = std::min(height, usable.h * 9 / 10);
    }
    Window window;
    window.handle = SDL_CreateWindow(app_name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                     height,
                                     // Shown once the first frame is ready to draw, so it never
                                     // shows empty while the fonts are built.
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                         SDL_WINDOW_HIDDEN);
    if (window.handle == nullptr) return sdl_error("Fenster konnte nicht erstellt werden");
    void* const sdl_x11 = x11_display(window.handle);
    quiet_toolkit_global_input(sdl_x11);
    if (options.icon) set_icon(window.handle, *options.icon);
    options.icon.reset();  // the window has its copy

    GlContext gl;
    gl.handle = SDL_GL_CreateContext(window.handle);
    if (gl.handle == nullptr) return sdl_error("OpenGL-Kontext konnte nicht erstellt werden");
    SDL_GL_MakeCurrent(window.handle, gl.handle);
    SDL_GL_SetSwapInterval(1);

    ImGuiSession imgui;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is stored between runs
    ImGui::StyleColorsDark();
    // The backend would set the cursor again in every frame, a request to
    // the display each time; we set it only when the shape changes.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    imgui.sdl = ImGui_ImplSDL2_InitForOpenGL(window.handle, gl.handle);
    imgui.gl = ImGui_ImplOpenGL3_Init("#version 150");
    if (!imgui.sdl || !imgui.gl) return std::string("Dear ImGui konnte nicht initialisiert werden");

    GlTextures textures;
    SdlUrlOpener url_opener;
    // An event of our own type; SDL wakes its waiting loop for a pushed
    // event from any thread.
    const Uint32 wake_event = SDL_RegisterEvents(1);
    ShellContext context{textures, url_opener, [wake_event] {
                             if (wake_event == static_cast<Uint32>(-1)) return;
                             SDL_Event event{};
                             event.type = wake_event;
                             SDL_PushEvent(&event);
                         }};
    std::unique_ptr<ShellApp> app = factory(context);

    // Whatever ends the run, the exit hook runs exactly once.
    bool exit_hook_ran = false;
    const auto run_exit_hook = [&] {
        if (exit_hook_ran || !app) return;
        exit_hook_ran = true;
        app->on_exit();
    };
    SessionEndWatch session_end(run_exit_hook, native_window(window.handle));

    // The display's scale now, and again whenever the window changes display
    // (only Windows has a scale per monitor; X11 has one for all).
    float scale = 0.0f;
    const auto follow_display_scale = [&] {
        const float now = display_scale(native_window(window.handle));
        if (now > 0.0f && now != scale) {
            scale = now;
            app->set_ui_scale(scale);
        }
    };
    follow_display_scale();

    Cursors cursors;
    const std::unique_ptr<WindowCover> cover = watch_window_cover(system_window_id(window.handle));
    ShellGui gui;
    bool running = true;
    bool pending = false;    // events since the last frame
    bool shown = false;      // the first frame has shown the window
    bool hidden = true;      // not mapped, or minimised
    bool must_draw = true;   // the window's pixels are not the last frame's
    bool pixels_lost = false;  // the system dropped them: draw without waiting
    std::uint64_t shown_look = 0;
    std::uint64_t last_look = 0;
    WidgetState last_widgets;
    while (running) {
        // Sleep until input, a wake, a repaint request or the frame deadline.
        SDL_Event event;
        bool got_event = SDL_WaitEventTimeout(&event, gui.wait_ms(pending, pixels_lost)) != 0;
        if (session_end.requested()) break;
        while (got_event) {
            pending = true;
            ImGui_ImplSDL2_ProcessEvent(&event);
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window.handle)) {
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: running = false; break;
                    case SDL_WINDOWEVENT_HIDDEN:
                    case SDL_WINDOWEVENT_MINIMIZED: hidden = true; break;
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                    case SDL_WINDOWEVENT_EXPOSED:
                        hidden = false;
                        must_draw = true;
                        pixels_lost = true;
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        must_draw = true;
                        pixels_lost = true;
                        break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        follow_display_scale();
                        must_draw = true;
                        break;
                    default: break;
                }
            }
            got_event = SDL_PollEvent(&event) != 0;
        }
        if (!running) break;
        if (gui.wait_ms(pending, pixels_lost) > 0) continue;  // woke early, nothing to do yet
        const bool had_events = std::exchange(pending, false);
        pixels_lost = false;

        gui.begin_frame();
        ImGui_ImplOpenGL3_NewFrame();
        // After the backend's first NewFrame made its device objects, so a
        // new atlas replaces the texture they made instead of racing it.
        if (app->update_fonts()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            must_draw = true;
        }
        // Once the driver has the atlas, the toolkit's two copies of its
        // pixels are dead weight until the next rebuild makes new ones.
        if (io.Fonts->TexPixelsAlpha8 != nullptr || io.Fonts->TexPixelsRGBA32 != nullptr) {
            io.Fonts->ClearTexData();
            give_back_free_memory();
        }
        ImGui_ImplSDL2_NewFrame();
        if (sdl_x11 != nullptr) pointer_from_window_events(window.handle, io);
        ImGui::NewFrame();
        app->update(gui);
        ImGui::Render();
        cursors.follow(ImGui::GetMouseCursor());
        const auto draw = [&] {
            int w = 0;
            int h = 0;
            SDL_GL_GetDrawableSize(window.handle, &w, &h);
            glViewport(0, 0, w, h);
            const auto c = app->clear_color();
            glClearColor(c[0], c[1], c[2], c[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        };
        if (!shown) {
            // Drawn once unseen first: a software renderer compiles its
            // shaders at the first draw, and the window should not wait
            // empty on screen for that.
            draw();
            glFinish();
            SDL_ShowWindow(window.handle);
            shown = true;
            hidden = false;
        }

        // Nobody sees a minimised or covered window: its update ran, its
        // drawing waits until it shows again.
        const bool visible = !hidden && !cover->fully_covered();
        if (visible) {
            const std::uint64_t look = look_of(*ImGui::GetDrawData());
            if (must_draw || look != shown_look) {
                draw();
                SDL_GL_SwapWindow(window.handle);
                shown_look = look;
                must_draw = false;
            }
            // Layout may take a frame to settle after input (a window's
            // first size, a scroll bar): such a frame that changed earns one
            // more. The once-a-second frame only moves the times on.
            if (had_events && look != last_look) gui.request_repaint();
            last_look = look;
        } else {
            must_draw = true;
        }
        // Widgets settle a frame after hover, press or release.
        const WidgetState widgets = widget_state();
        if (!(widgets == last_widgets)) gui.request_repaint();
        last_widgets = widgets;
        textures.free_released();
    }

    run_exit_hook();
    app.reset();
    textures.free_released();
    return std::nullopt;
}

}  // namespace fok
