// The shell's GL presenting against the real X server (Xvfb + openbox, Mesa's
// software GL): the rasteriser's threads as the context is made, and what
// the server itself records as damaged when a frame changes one digit, read
// by a second client through the DAMAGE extension, with the window's pixels
// read back from the server and compared with the whole frame GL drew.
#include "shell/gl_present.h"
#include "shell/toolkit_versions.h"

// Before Xlib, whose macros (None, Bool) would rename GoogleTest's types.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fok {
namespace {

constexpr int k_width = 640;
constexpr int k_height = 480;

// Threads of this process that Mesa's llvmpipe started for rasterising.
int raster_threads() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("llvmpipe-", 0) == 0) ++count;
    }
    closedir(tasks);
    return count;
}

// A window with a GL 3.2 core context made as the shell makes them, the
// toolkit's SDL and OpenGL backends, and the presenter. A mapped one is
// mapped through the window manager, and SDL waits for that.
class GlWindow {
public:
    enum class Show { mapped, hidden };

    explicit GlWindow(bool force_egl = false, Show show = Show::mapped) {
        if (force_egl) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!ok_) return;
        {
            const SoftwareRasterThreads threads;
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            const Uint32 flags = SDL_WINDOW_OPENGL | (show == Show::hidden ? SDL_WINDOW_HIDDEN : 0);
            window = SDL_CreateWindow("Fokulator present test", 0, 0, k_width, k_height, flags);
            if (window != nullptr) gl_ = SDL_GL_CreateContext(window);
            threads_in_scope = std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "";
        }
        if (gl_ == nullptr) return;
        SDL_GL_MakeCurrent(window, gl_);
        renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        presenter = make_gl_presenter(window);
        context_ = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL2_InitForOpenGL(window, gl_);
        ImGui_ImplOpenGL3_Init("#version 150");
        SDL_SysWMinfo info{};
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            display = info.info.x11.display;
            xid = info.info.x11.window;
        }
    }
    ~GlWindow() {
        if (context_ != nullptr) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(context_);
        }
        presenter.reset();
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEO_X11_FORCE_EGL);
    }
    bool ready() const { return presenter != nullptr && display != nullptr; }

    void take_events() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
    }

    // A frame of the program's kind, its total at `seconds`, drawn whole and
    // presented.
    void frame(int seconds) {
        take_events();
        // Twice: the toolkit settles a new window's size a frame late.
        for (int pass = 0; pass < 2; ++pass) {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("Fokulator", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::TextUnformatted("Aktive Fenster-Zeiten");
            // Rows enough to put the total off the middle: a present upside down
            // would copy another part of the frame.
            for (int row = 0; row < 4; ++row) ImGui::Text("Fenster %02d: 00:01:%02d", row, row);
            ImGui::Text("Gesamtzeit: 00:00:%02d", seconds);
            ImGui::Button("Speichern");
            ImGui::End();
            ImGui::Render();
        }
        int w = 0;
        int h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        // The whole frame as GL drew it, before it is presented.
        drawn.assign(static_cast<std::size_t>(w) * h * 4, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
        presenter->present(*ImGui::GetDrawData());
        // Everything the presenter sent is done by the server.
        XSync(static_cast<Display*>(display), False);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GlPresenter> presenter;
    std::string renderer;
    std::string threads_in_scope;
    void* display = nullptr;
    unsigned long xid = 0;
    std::vector<unsigned char> drawn;  // RGBA, bottom row first

private:
    bool ok_ = false;
    SDL_GLContext gl_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

// A second client that records the window's damage as the server reports
// it, one rectangle per drawing request.
class DamageWatch {
public:
    explicit DamageWatch(unsigned long window) : window_(window) {
        display_ = XOpenDisplay(nullptr);
        int error_base = 0;
        if (display_ == nullptr || !XDamageQueryExtension(display_, &event_base_, &error_base)) return;
        damage_ = XDamageCreate(display_, window_, XDamageReportRawRectangles);
        XSync(display_, False);
    }
    ~DamageWatch() {
        if (damage_ != 0) XDamageDestroy(display_, damage_);
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return damage_ != 0; }

    // The rectangles damaged since the last call. The round trip comes back
    // after every event the server queued for us before it.
    std::vector<XRectangle> taken() {
        XSync(display_, False);
        std::vector<XRectangle> rects;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_base_ + XDamageNotify) {
                rects.push_back(reinterpret_cast<const XDamageNotifyEvent*>(&event)->area);
            }
        }
        return rects;
    }

    // Pixels of the window's rectangles that differ from the frame GL drew.
    long differing_pixels(const std::vector<unsigned char>& drawn, int width, int height) {
        XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        long differing = 0;
        for (int y = 0; y < height; ++y) {
            const unsigned char* gl_row = &drawn[static_cast<std::size_t>((height - 1 - y) * width * 4)];
            for (int x = 0; x < width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const unsigned char* rgba = gl_row + x * 4;
                const unsigned long expected =
                    static_cast<unsigned long>(rgba[0]) << 16 | static_cast<unsigned long>(rgba[1]) << 8 | rgba[2];
                if ((pixel & 0xffffff) != expected) ++differing;
            }
        }
        XDestroyImage(image);
        return differing;
    }

    // Makes the server tell the window's owner that its pixels are gone.
    void expose() {
        XClearArea(display_, window_, 0, 0, 0, 0, True);
        XSync(display_, False);
    }

private:
    unsigned long window_;
    Display* display_ = nullptr;
    int event_base_ = 0;
    Damage damage_ = 0;
};

long area(const std::vector<XRectangle>& rects) {
    long sum = 0;
    for (const XRectangle& r : rects) sum += static_cast<long>(r.width) * r.height;
    return sum;
}

bool software(const std::string& renderer) {
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
}

// The child's end: at once, without the exit handlers, which would wait
// for the rasteriser's threads.
[[noreturn]] void end_child(int status) {
    std::fflush(stderr);
    _exit(status);
}

// Each case in a process of its own: Mesa makes its screen once per
// connection, with the environment of that moment. The window stays
// unmapped: the threads come with the screen and the first drawing, and the
// child then waits for nothing but the X server. A window manager that never
// maps the window (openbox can lose one mapped while it starts) would hold
// it in SDL's wait for the map: for ever with SDL 2.26, a second with 2.32.
class RasterThreads : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(RasterThreads, NoneOfTheirOwnUnlessTheUserSetThem) {
    struct Case {
        const char* user;  // LP_NUM_THREADS as the user set it, or none
        int threads;       // rasteriser threads then
    };
    const Case cases[] = {{nullptr, std::atoi(SoftwareRasterThreads::k_threads)}, {"3", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "not set");
        EXPECT_EXIT(
            {
                if (c.user) setenv("LP_NUM_THREADS", c.user, 1);
                GlWindow window(false, GlWindow::Show::hidden);
                if (!window.ready()) {
                    std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
                    end_child(2);
                }
                if (!software(window.renderer)) {
                    std::fprintf(stderr, "renderer %s is no software rasteriser\n", window.renderer.c_str());
                    end_child(3);
                }
                const char* after = std::getenv("LP_NUM_THREADS");
                const std::string expected_in_scope = c.user ? c.user : SoftwareRasterThreads::k_threads;
                if (window.threads_in_scope != expected_in_scope) {
                    std::fprintf(stderr, "LP_NUM_THREADS while the context was made: '%s'\n",
                                 window.threads_in_scope.c_str());
                    end_child(4);
                }
                if (c.user ? (after == nullptr || std::strcmp(after, c.user) != 0) : after != nullptr) {
                    std::fprintf(stderr, "LP_NUM_THREADS after the context: %s\n", after ? after : "(none)");
                    end_child(5);
                }
                window.frame(1);  // the workers start with the first drawing at the latest
                const int threads = raster_threads();
                if (threads != c.threads) {
                    std::fprintf(stderr, "%d rasteriser threads\n", threads);
                    end_child(6);
                }
                end_child(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// One digit of a frame changes: the server records only a small part of the
// window as damaged, and the window shows exactly the frame GL drew.
void one_digit_damages_little(bool force_egl) {
    GlWindow window(force_egl);
    ASSERT_TRUE(window.ready()) << SDL_GetError();
    DamageWatch watch(window.xid);
    ASSERT_TRUE(watch.ok());
    const bool partial = std::string(window.presenter->means()) != "whole swap";
    window.frame(5);
    ASSERT_FALSE(watch.taken().empty()) << "the first frame shows";
    // The window manager may still map and move it; its first frames are whole.
    window.take_events();
    window.frame(5);
    watch.taken();

    window.frame(6);
    const std::vector<XRectangle> digit = watch.taken();
    EXPECT_EQ(watch.differing_pixels(window.drawn, k_width, k_height), 0) << "the window shows the whole frame";
    ASSERT_FALSE(digit.empty()) << "the changed digit is presented";
    if (!partial) {
        GTEST_SKIP() << window.presenter->means() << ": this GL has no partial present";
    }
    const long whole = static_cast<long>(k_width) * k_height;
    if (digit.size() == 1 && area(digit) == whole) {
        // The present was partial, but the GL library put the whole window
        // (Mesa 25's software rasteriser does): nothing more than a swap.
        GTEST_SKIP() << window.presenter->means() << " with " << window.renderer << " damages the whole window";
    }
    EXPECT_LE(area(digit), whole / 50) << window.presenter->means() << " damaged " << area(digit) << " pixels";

    window.frame(6);
    EXPECT_TRUE(watch.taken().empty()) << "the same frame again damages nothing";

    watch.expose();
    window.frame(7);
    const std::vector<XRectangle> after_expose = watch.taken();
    EXPECT_GE(area(after_expose), static_cast<long>(k_width) * k_height) << "exposed: the whole window";
    EXPECT_EQ(watch.differing_pixels(window.drawn, k_width, k_height), 0);
}

TEST(GlPresent, GlxTellsTheServerOnlyTheChangedDigit) {
    one_digit_damages_little(false);
}

TEST(GlPresent, EglOnX11TellsTheServerOnlyTheChangedDigit) {
    one_digit_damages_little(true);
}

// The program's X11 window on Mesa presents in parts: without it every
// second's frame would damage the whole window again.
TEST(GlPresent, MesaOnXPresentsInParts) {
    GlWindow window;
    ASSERT_TRUE(window.ready()) << SDL_GetError();
    if (window.renderer.find("llvmpipe") == std::string::npos) GTEST_SKIP() << window.renderer;
    EXPECT_STREQ(window.presenter->means(), "GLX_MESA_copy_sub_buffer");
}

}  // namespace
}  // namespace fok
