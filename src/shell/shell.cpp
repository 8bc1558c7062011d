// SDL2 + OpenGL 3 + Dear ImGui shell: brings the window, the GL context and
// the toolkit up, then feeds SDL's events to the frame schedule and does what
// it answers. Audio is not initialised here: the audio module brings its own
// subsystem up, so a broken audio driver cannot stop the window from opening.
#include "shell/shell.h"

#include "platform/display_scale.h"
#include "platform/session_end.h"
#include "platform/toolkit_input.h"
#include "platform/window_cover.h"
#include "shell/cursors.h"
#include "shell/frame_look.h"
#include "shell/frame_schedule.h"
#include "shell/gl_present.h"
#include "shell/gl_textures.h"
#include "shell/host.h"
#include "shell/native_window.h"
#include "shell/toolkit_versions.h"
#include "shell/wake.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fok {
namespace {

// The app's repaint requests go to the schedule, in SDL's milliseconds. The
// GUI clock is the shell's own, read once a wake so that it stands still
// within one as the toolkit's did within a frame; the toolkit's clock would
// stand still too between frames, and the status line must go on expiring
// while nobody sees the window.
class ShellGui final : public Gui {
public:
    explicit ShellGui(FrameSchedule& schedule) : schedule_(schedule), start_(SDL_GetPerformanceCounter()) {}
    double time() const override { return now_; }
    void request_repaint() override { schedule_.repaint_now(); }
    void request_repaint_after(double seconds) override { schedule_.repaint_after(seconds, SDL_GetTicks64()); }
    // Moves the clock on to the wake that begins now.
    void begin_wake() {
        now_ = static_cast<double>(SDL_GetPerformanceCounter() - start_) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

private:
    FrameSchedule& schedule_;
    const Uint64 start_;
    double now_ = 0.0;
};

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

std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

void set_video_hints() {
    prefer_video_driver();
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The manifest already makes the process per-monitor DPI aware; telling
    // SDL too lets it follow a move to a monitor of another scale. Window
    // sizes stay in pixels.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
    // Termination signals are ours: they end the loop like a close (SDL
    // would only know SIGINT and SIGTERM).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL keeps the screen awake while a window is open, as a game wants:
    // it inhibits the session's screen saver, turns the X server's blanking
    // off, asks Windows to keep the display on. A watcher that runs all day
    // must let the screen blank and lock as the desktop decides, whatever
    // the environment asks of SDL.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_OVERRIDE);
}

// Hidden, with GL 3.2 core attributes set for the context to come.
SDL_Window* create_window(const std::string& app_name) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    // Window sizes are pixels (the program is DPI aware on Windows), so the
    // first size grows with the desktop's scale like the text inside, but
    // never beyond the screen: 200 % on a 1080p screen would not fit.
    const float start_scale = display_scale(nullptr);
    int width = static_cast<int>(std::lround(k_first_window_width * start_scale));
    int height = static_cast<int>(std::lround(k_first_window_height * start_scale));
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w * 9 / 10);
        height = std::min(height, usable.h * 9 / 10);
    }
    return SDL_CreateWindow(app_name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            // Shown once the first frame is ready to draw, so it never
                            // shows empty while the fonts are built.
                            SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
}

void set_icon(SDL_Window* window, const RgbaImage& icon) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels.data()), icon.width,
                                                              icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

// The window, hidden, with its icon and a current GL context; the reason
// when it cannot be made.
std::optional<std::string> open_window(Window& window, GlContext& gl, const std::string& app_name,
                                       ShellOptions& options) {
    // The GL library makes its screen with the window, and the rasteriser
    // its threads with the context; both are made inside this scope.
    const SoftwareRasterThreads raster_threads;
    window.handle = create_window(app_name);
    if (window.handle == nullptr) return sdl_error("Fenster konnte nicht erstellt werden");
    quiet_toolkit_global_input(x11_display(window.handle));
    if (options.icon) set_icon(window.handle, *options.icon);
    options.icon.reset();  // the window has its copy
    gl.handle = SDL_GL_CreateContext(window.handle);
    if (gl.handle == nullptr) return sdl_error("OpenGL-Kontext konnte nicht erstellt werden");
    SDL_GL_MakeCurrent(window.handle, gl.handle);
    SDL_GL_SetSwapInterval(1);
    return std::nullopt;
}

bool start_toolkit(ImGuiSession& imgui, SDL_Window* window, SDL_GLContext gl) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is stored between runs
    ImGui::StyleColorsDark();
    // The backend would set the cursor again in every frame, a request to
    // the display each time; we set it only when the shape changes.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    imgui.sdl = ImGui_ImplSDL2_InitForOpenGL(window, gl);
    imgui.gl = ImGui_ImplOpenGL3_Init("#version 150");
    return imgui.sdl && imgui.gl;
}

// An event of our own type wakes the loop: SDL wakes its wait for a pushed
// event from any thread.
std::function<void()> waker(Uint32 wake_event) {
    return [wake_event] {
        if (wake_event == static_cast<Uint32>(-1)) return;
        SDL_Event event{};
        event.type = wake_event;
        SDL_PushEvent(&event);
    };
}

FrameEvent frame_event(const SDL_Event& event, Uint32 window_id, Uint32 wake_event) {
    if (event.type == SDL_QUIT) return FrameEvent::close;
    if (event.type == wake_event) return FrameEvent::wake;
    if (event.type != SDL_WINDOWEVENT || event.window.windowID != window_id) return FrameEvent::input;
    switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return FrameEvent::close;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            return FrameEvent::hidden;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
            return FrameEvent::shown;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            return FrameEvent::resized;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            return FrameEvent::display_changed;
        default:
            return FrameEvent::input;
    }
}

// The display's scale, told to the app when it differs from `scale`: at the
// start, and again whenever the window changes display (only Windows has a
// scale per monitor; X11 has one for all).
void follow_display_scale(ShellApp& app, SDL_Window* window, float& scale) {
    const float now = display_scale(native_window(window));
    if (now > 0.0f && now != scale) {
        scale = now;
        app.set_ui_scale(scale);
    }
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

// The atlas, when the app rebuilt it, goes to the driver between frames.
// True when it did.
bool upload_new_fonts(ShellApp& app, ImGuiIO& io) {
    // After the backend's first NewFrame made its device objects, so a new
    // atlas replaces the texture they made instead of racing it.
    const bool rebuilt = app.update_fonts();
    if (rebuilt) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    // Once the driver has the atlas, the toolkit's two copies of its pixels
    // are dead weight until the next rebuild makes new ones.
    if (io.Fonts->TexPixelsAlpha8 != nullptr || io.Fonts->TexPixelsRGBA32 != nullptr) {
        io.Fonts->ClearTexData();
        give_back_free_memory();
    }
    return rebuilt;
}

// For tests and measurements: with FOK_TRACE_WAKES set, every wake says on
// standard error whether it ran a toolkit frame or only the app's step.
bool wakes_traced() {
    static const bool wanted = std::getenv("FOK_TRACE_WAKES") != nullptr;
    return wanted;
}

// One frame of the app, built and rendered to draw data, not drawn. True when
// the app rebuilt its fonts first.
bool update_app(ShellApp& app, Gui& gui, SDL_Window* window, bool pointer_from_events) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    const bool fonts_rebuilt = upload_new_fonts(app, io);
    ImGui_ImplSDL2_NewFrame();
    if (pointer_from_events) pointer_from_window_events(window, io);
    ImGui::NewFrame();
    app.update(gui);
    ImGui::Render();
    return fonts_rebuilt;
}

void draw(SDL_Window* window, const ShellApp& app) {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    const auto c = app.clear_color();
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// The window system's side of a wake: SDL, GL and the cover watch.
class ShellWake final : public WakeParts {
public:
    ShellWake(ShellApp& app, ShellGui& gui, SDL_Window* window, bool pointer_from_events, WindowCover& cover,
              Cursors& cursors, GlTextures& textures, GlPresenter& presenter)
        : app_(app),
          gui_(gui),
          window_(window),
          pointer_from_events_(pointer_from_events),
          cover_(cover),
          cursors_(cursors),
          textures_(textures),
          presenter_(presenter) {}

    bool covered() override { return cover_.fully_covered(); }
    void begin(const FrameStart& start) override {
        gui_.begin_wake();
        if (wakes_traced()) std::fputs(start.gui_frame ? "wake frame\n" : "wake step\n", stderr);
    }
    void step() override { app_.step(gui_); }
    FrameBuilt frame() override {
        FrameBuilt built;
        built.fonts_rebuilt = update_app(app_, gui_, window_, pointer_from_events_);
        built.input_queued = toolkit_input_queued();
        cursors_.follow(ImGui::GetMouseCursor());
        return built;
    }
    void show_window() override {
        draw(window_, app_);
        glFinish();
        SDL_ShowWindow(window_);
    }
    void present() override {
        draw(window_, app_);
        presenter_.present(*ImGui::GetDrawData());
        app_.presented();
    }
    void free_released() override { textures_.free_released(); }

private:
    ShellApp& app_;
    ShellGui& gui_;
    SDL_Window* const window_;
    const bool pointer_from_events_;
    WindowCover& cover_;
    Cursors& cursors_;
    GlTextures& textures_;
    GlPresenter& presenter_;
};

}  // namespace

std::optional<std::string> run_shell(const std::string& app_name, ShellOptions options, const AppFactory& factory) {
    set_video_hints();
    SdlVideo video;
    if (!video.ok) return sdl_error("SDL-Video konnte nicht gestartet werden");
    Window window;
    GlContext gl;
    if (auto failed = open_window(window, gl, app_name, options)) return failed;
    const std::unique_ptr<GlPresenter> presenter = make_gl_presenter(window.handle);
    void* const sdl_x11 = x11_display(window.handle);
    ImGuiSession imgui;
    if (!start_toolkit(imgui, window.handle, gl.handle)) {
        return std::string("Dear ImGui konnte nicht initialisiert werden");
    }

    GlTextures textures;
    const std::unique_ptr<UrlOpener> url_opener = make_system_url_opener();
    const Uint32 wake_event = SDL_RegisterEvents(1);
    ShellContext context{textures, *url_opener, waker(wake_event)};
    std::unique_ptr<ShellApp> app = factory(context);
    // Whatever ends the run, the exit hook runs exactly once.
    bool exit_hook_ran = false;
    const auto run_exit_hook = [&] {
        if (exit_hook_ran || !app) return;
        exit_hook_ran = true;
        app->on_exit();
    };
    SessionEndWatch session_end(run_exit_hook, native_window(window.handle));
    float scale = 0.0f;
    follow_display_scale(*app, window.handle, scale);

    Cursors cursors;
    const std::unique_ptr<WindowCover> cover = watch_window_cover(system_window_id(window.handle));
    const Uint32 window_id = SDL_GetWindowID(window.handle);
    FrameSchedule schedule;
    ShellGui gui(schedule);
    Wakes wakes;
    ShellWake parts{*app, gui, window.handle, sdl_x11 != nullptr, *cover, cursors, textures, *presenter};
    while (schedule.running()) {
        // Sleep until input, a wake, a repaint request or the frame deadline.
        SDL_Event event;
        bool got_event = SDL_WaitEventTimeout(&event, schedule.wait_ms(SDL_GetTicks64())) != 0;
        if (session_end.requested()) break;
        for (; got_event; got_event = SDL_PollEvent(&event) != 0) {
            ImGui_ImplSDL2_ProcessEvent(&event);
            const FrameEvent kind = frame_event(event, window_id, wake_event);
            if (kind == FrameEvent::display_changed) follow_display_scale(*app, window.handle, scale);
            schedule.on_event(kind);
            // A pressed key is seen by a frame before the events after it
            // (its release among them) are taken.
            if (toolkit_loses_quick_keys && event.type == SDL_KEYDOWN) {
                schedule.input_queued();
                break;
            }
        }
        if (!schedule.running()) break;
        if (schedule.wait_ms(SDL_GetTicks64()) > 0) continue;  // woke early, nothing to do yet

        wakes.run(schedule, SDL_GetTicks64(), parts);
    }

    run_exit_hook();
    app.reset();
    textures.free_released();
    return std::nullopt;
}

}  // namespace fok
