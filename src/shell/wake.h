// One wake of the shell's loop, in the order the shell runs it: the schedule
// decides whether the wake runs a toolkit frame or only the app's step, the
// window's cover is asked again after the update (its reading may have
// brought an uncovering), the frame is presented only when the schedule says
// so, and textures released in the wake are freed after it. The window
// system's side (drawing, presenting, showing the window, the cover watch)
// comes in through WakeParts, so the same order runs under a GPU-less test.
#pragma once

#include "shell/frame_look.h"
#include "shell/frame_schedule.h"

#include <cstdint>

namespace fok {

// What one toolkit frame told about itself.
struct FrameBuilt {
    bool fonts_rebuilt = false;  // the atlas was made anew before NewFrame
    bool input_queued = false;   // the toolkit still holds input after the update
};

class WakeParts {
public:
    virtual ~WakeParts() = default;
    // The window is mapped but nothing of it can be seen.
    virtual bool covered() = 0;
    // The wake begins, as the schedule answered: the GUI clock moves on.
    virtual void begin(const FrameStart& start) = 0;
    // The app's logic without a frame.
    virtual void step() = 0;
    // The app's update in a toolkit frame, rendered to draw data, not drawn.
    virtual FrameBuilt frame() = 0;
    // The first frame: drawn unseen, waited for, then the window shown.
    virtual void show_window() = 0;
    // Draws the frame just built and puts it on the screen.
    virtual void present() = 0;
    // Frees the textures released in this wake; nothing draws them any more.
    virtual void free_released() = 0;
};

class Wakes {
public:
    // Call when the schedule's wait_ms said 0. True when a toolkit frame ran.
    bool run(FrameSchedule& schedule, std::uint64_t now_ms, WakeParts& parts);

private:
    WidgetWatch widgets_;
};

}  // namespace fok
