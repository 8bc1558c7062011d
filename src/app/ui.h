// The GUI-side context the drawing code needs besides ActivityApp: fonts of
// the text styles, pictures a window keeps while it is open, and the optional
// trace for tests. Reached through the GUI context's user data so every
// drawing routine finds the same fonts.
#pragma once

#include "app/cached_picture.h"
#include "app/ui_trace.h"
#include "platform/font_files.h"

#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fok {

struct Fonts {
    ImFont* body = nullptr;
    ImFont* heading = nullptr;
    ImFont* strong = nullptr;
    ImFont* mono = nullptr;
    ImFont* sleep_symbol = nullptr;
    ImFont* pause_notice = nullptr;
    ImFont* dedication = nullptr;
};

struct UiContext {
    Fonts fonts;
    // The About window's QR picture: decoded once per opening of the window,
    // not in every frame it is drawn; released when it closes.
    CachedPicture about_qr;
    UiTrace* trace = nullptr;
};

// Loads the system font (DejaVu Sans via fontconfig, Segoe UI on Windows; the
// toolkit's built-in font when none is found) in every size the program uses,
// with our emoji pictures as glyphs, and attaches the context to the current
// GUI context. Call before the first frame; keep the result alive as long as
// the GUI context.
std::unique_ptr<UiContext> install_ui_context(const std::optional<FontFiles>& fonts);

UiContext& ui_context();

// Program text as the font atlas can draw it: the emoji the program uses are
// replaced by the private-use code points of our pictures. Other characters
// outside the 16-bit range show the fallback glyph.
std::string gui_text(std::string_view text);

// Widgets that also record themselves in the trace.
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

}  // namespace ui

}  // namespace fok
