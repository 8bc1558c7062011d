// The GUI-side context the drawing code needs besides ActivityApp: fonts of
// the text styles, pictures a window keeps while it is open, and the optional
// trace for tests. Every drawing routine finds it through ui_context(), so
// all of them use the same fonts without each widget call carrying it.
#pragma once

#include "app/look/cached_picture.h"
#include "app/look/font_atlas.h"
#include "app/look/ui_trace.h"
#include "fonts/font_fallback.h"
#include "platform/font_files.h"

#include <imgui.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiWindow;

namespace fok {

// One per GUI context, owned by whoever owns that context's frames (the
// program's ShellApp, a test's harness). Making it loads the system font
// (DejaVu Sans via fontconfig, Segoe UI on Windows; the toolkit's built-in
// font when none is found) in every size the program uses, with our emoji
// pictures as glyphs, and binds it to the GUI context current then; dropping
// it unbinds it. With `fallback`, characters the system font lacks get glyphs
// of other installed faces once drawn text has brought them. Make it before
// the first frame and drop it before the GUI context.
class UiContext {
public:
    explicit UiContext(const std::optional<FontFiles>& fonts, std::unique_ptr<FontFallback> fallback = nullptr);
    ~UiContext();
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    // The current atlas's fonts; they change when the atlas is rebuilt.
    Fonts fonts;
    std::unique_ptr<FontAtlas> atlas;
    // The style at scale 1: every scale starts from it, so sizes never
    // compound over several changes.
    ImGuiStyle unscaled_style;
    // The About window's QR picture: decoded once per opening of the window,
    // not in every frame it is drawn; released when it closes.
    CachedPicture about_qr;
    // Per floating window, by title: the scale its first size was given for
    // (a new scale sizes it anew), and how many frames its height may still
    // be settling to its content, during which it is kept on the screen.
    struct PlacedWindow {
        float scale = 0;
        int settling = 0;
    };
    std::map<std::string, PlacedWindow, std::less<>> placed_windows;
    // The controls drawn in this frame, in drawing order, that Tab moves
    // between, and the one a Tab in the last frame gives the focus to.
    struct FocusStop {
        ImGuiID id;
        ImGuiWindow* window;
        bool takes_text;
    };
    std::vector<FocusStop> focus_stops;
    ImGuiID focus_next = 0;
    UiTrace* trace = nullptr;

private:
    ImGuiContext* gui_;  // the GUI context it is bound to
};

// The context bound to the current GUI context; there must be one.
UiContext& ui_context();

// Text as the font atlas can draw it: the emoji the program uses become the
// private-use code points of our pictures, other characters above the
// 16-bit range the private-use code points of their glyphs once the atlas
// has them. Characters the atlas lacks are noted for its next rebuild and
// show the fallback glyph until then.
std::string gui_text(std::string_view text);

// Notes the characters of text that a coming frame will draw, without a
// frame: the next update_font_atlas, which comes before that frame, gives
// them their glyphs, so that frame need not show the fallback glyph.
void note_text(std::string_view text);

// Call between frames: rebuilds the atlas when drawn text brought characters
// it lacks or the scale changed. True when it did; the GPU copy of the atlas
// must then be made anew.
bool update_font_atlas();
// True when the next update_font_atlas has something to do: a frame soon
// after shows the new glyphs.
bool font_atlas_wants_update();
// The scale of the display (1 at 96 dpi): every font size and the style's
// sizes are multiplied by it from the next update_font_atlas on.
void set_ui_scale(float scale);
// The scale the fonts and the style have now; the program's own pixel sizes
// (column widths, first window sizes) are multiplied by it.
float ui_scale();
// One of the program's own pixel sizes (given at scale 1) at the current
// scale, so that gaps and fixed widths grow with the text.
inline float scaled(float pixels) {
    return pixels * ui_scale();
}

// Call at the end of each frame's layout. Tab (Shift+Tab backwards) moves
// the keyboard focus to the next control of the window in front, in the order
// they were drawn, round at the end; the main window's two panels count as
// one window. The toolkit's own Tab goes only from text field to text field
// in some versions, to every item of one panel in others; this is the same
// everywhere. A text field Tab leaves is left without its Enter.
void move_focus_on_tab();

// Widgets that also record themselves in the trace. Buttons, check boxes
// and links are pressed by Space and by Enter while they have the keyboard
// focus, and are stops of the Tab order.
namespace ui {

void text(std::string_view s);
void text_colored(const ImVec4& color, std::string_view s);
void text_in_font(ImFont* font, std::string_view s);
void heading(std::string_view s);
void strong(std::string_view s);
void monospace(std::string_view s);
// Wrapped at the window width.
void text_wrapped(std::string_view s);
bool button(std::string_view label);
bool checkbox(std::string_view label, bool* value);
bool link(std::string_view label);
void image(void* texture_id, ImVec2 size, std::string_view name);
// Records the current window (after Begin) so tests can see it is open.
void trace_window(std::string_view title);
// Records the last item under a name (for widgets drawn directly).
void trace_last_item(TraceItem::Kind kind, std::string_view label);
// Makes the last item, drawn directly, a stop of the Tab order; a text field
// (`takes_text`) is made active when Tab reaches it, so typing goes in.
void focus_stop(bool takes_text);
// The last item was pressed with the mouse (not by a key) in this frame.
bool pressed_by_mouse();

}  // namespace ui

}  // namespace fok
