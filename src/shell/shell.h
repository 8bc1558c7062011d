// The GUI shell: one SDL2 window with an OpenGL 3 context and Dear ImGui on
// top. It owns the event loop and paces frames: a frame comes on input, on a
// repaint request (immediate or delayed), on a wake from another thread, and
// at the latest one second after the previous one; in between it sleeps in
// the event wait. Frames come at most about 30 times a second. A wake that
// nobody would see and no input waits for runs only the app's step; the
// others run the app's update in a toolkit frame, and only a frame that
// looks different from what the window shows, on a window somebody can see,
// is drawn and swapped.
#pragma once

#include "shell/gui.h"
#include "shell/texture.h"
#include "shell/url_opener.h"
#include "utils/image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fok {

// The main window's first size at scale 1, in pixels; it grows with the
// display's scale, up to nine tenths of the screen.
inline constexpr int k_first_window_width = 800;
inline constexpr int k_first_window_height = 600;

struct ShellOptions {
    std::optional<RgbaImage> icon;  // none: the shell's default icon
};

// The hooks the shell calls. It stores nothing between runs and keeps no
// raw-input path, so it has no hooks for saving state, an auto-save
// interval, keeping the toolkit's memory or raw input.
class ShellApp {
public:
    virtual ~ShellApp() = default;
    // A frame: the app's logic and its layout, between the toolkit's
    // NewFrame and Render.
    virtual void update(Gui& gui) = 0;
    // A wake without a frame (nobody would see it, no input waits for it):
    // the app's logic only; it must not call the toolkit.
    virtual void step(Gui& gui) = 0;
    // The frame the last update built is on the screen now.
    virtual void presented() {}
    virtual void on_exit() = 0;
    // Normalised, gamma space, unmultiplied alpha.
    virtual std::array<float, 4> clear_color() const = 0;
    // Between frames, before the next one starts: the app may rebuild its
    // font atlas here, never inside a frame. True when it did; the shell
    // then uploads the atlas texture anew.
    virtual bool update_fonts() { return false; }
    // The scale of the display the window is on; the fonts and sizes follow
    // at the next update_fonts.
    virtual void set_ui_scale(float) {}
};

// What the shell offers the factory: the GUI-side seams it owns.
struct ShellContext {
    TextureUploader& textures;
    UrlOpener& url_opener;
    // Brings the next frame forward; callable from any thread while the app
    // lives.
    std::function<void()> wake;
};

using AppFactory = std::function<std::unique_ptr<ShellApp>(ShellContext&)>;

// Runs until the main window is closed; then calls on_exit, drops the app and
// returns none. On failure to start returns the reason.
std::optional<std::string> run_shell(const std::string& app_name, ShellOptions options, const AppFactory& factory);

}  // namespace fok
