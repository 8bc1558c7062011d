// What a frame may ask of the GUI shell, and the GUI clock. The app draws
// through this; the shell implements it.
#pragma once

namespace fok {

class Gui {
public:
    virtual ~Gui() = default;
    // Seconds since the GUI started (the toolkit's input time).
    virtual double time() const = 0;
    virtual void request_repaint() = 0;
    virtual void request_repaint_after(double seconds) = 0;
};

}  // namespace fok
