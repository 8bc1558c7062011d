// How the shell's GL frames get onto the screen: the software rasteriser's
// threads, set before the context is made, and the presenter, which tells
// the system only the part of a frame that changed where the system lets it.
// One implementation per platform family.
#pragma once

#include <imgui.h>

#include <memory>

struct SDL_Window;

namespace fok {

// From before the window is made until its GL context is: Mesa's software
// rasterisers (llvmpipe, and lavapipe under zink) start one worker thread
// per core when their screen is made, and on a machine without a GPU those
// threads are most of what a visible, idle window costs. Unless the user set
// LP_NUM_THREADS, they get k_threads for the screen; a GPU's driver does not
// read it. The variable is taken away again at the end of the scope, so the
// programs we start (the save dialog, the browser) get the environment as
// the user gave it.
class SoftwareRasterThreads {
public:
    // Measured on Xvfb with llvmpipe, one visible frame a second: no worker
    // thread at all (the frame rasterised on the program's own thread) costs
    // least and wakes least; every worker adds its wake-ups to each frame.
    static constexpr const char* k_threads = "0";

    SoftwareRasterThreads();
    ~SoftwareRasterThreads();
    SoftwareRasterThreads(const SoftwareRasterThreads&) = delete;
    SoftwareRasterThreads& operator=(const SoftwareRasterThreads&) = delete;

private:
    bool set_ = false;
};

// Shows the frame that was just drawn, whole, into the back buffer.
class GlPresenter {
public:
    virtual ~GlPresenter() = default;
    // `data` is what was drawn: where only part of it differs from the frame
    // presented before and the system takes partial damage, only that part is
    // told; a frame that looks the same is not presented again.
    virtual void present(const ImDrawData& data) = 0;
    // How the frames get there, for tests and benchmarks: "whole swap", or
    // the system's way to present a part.
    virtual const char* means() const = 0;
};

// For `window`, whose GL context is current.
std::unique_ptr<GlPresenter> make_gl_presenter(SDL_Window* window);
// Swaps the whole frame, every platform's way where nothing better is to be
// had.
std::unique_ptr<GlPresenter> make_whole_swap(SDL_Window* window);

}  // namespace fok
