// The per-frame update: tracking first, then the alert, the two panels and
// whichever windows are open; timed windows close after 30 s. What must go
// on while nobody sees the window also runs without the layout, as the step
// of a wake without a frame.
#include "app/frame.h"

#include "app/look/ui.h"
#include "app/report/save_flow.h"
#include "app/tracking/tracking.h"
#include "app/widgets/extra_windows.h"
#include "app/widgets/main_panel.h"
#include "app/widgets/status_line.h"
#include "app/widgets/table_columns.h"
#include "app/widgets/target.h"
#include "app/widgets/timed_window.h"
#include "app/widgets/top_bar.h"
#include "shell/toolkit_versions.h"
#include "utils/utf.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace fok {
namespace {

// The panels fill the whole window with the window colour, which the shell
// clears the window to anyway (clear_color): drawing that fill again costs
// a software renderer most of a frame and changes no pixel.
constexpr ImGuiWindowFlags k_panel_flags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground;

// Frames in which a window's height may still follow its content: the
// toolkit measures the content in a hidden first frame and fits the size in
// the next.
constexpr int k_settling_frames = 3;

// The height the toolkit gives `w` in this frame: while it fits its height to
// its content, what the last frame laid out inside it plus its frame.
float coming_height(const ImGuiWindow& w) {
    if (w.AutoFitFramesY <= 0) return w.SizeFull.y;
    const float content = std::max(w.DC.CursorMaxPos.y, w.DC.IdealMaxPos.y) - w.DC.CursorStartPos.y;
    return std::max(w.SizeFull.y, content + w.WindowPadding.y * 2.0f + w.TitleBarHeight());
}

// Placement and size of an extra window, so that they do not all open on top
// of each other: About at the left, settings at the right, the two timed
// windows in the middle. Sizes are content sizes at scale 1, the window adds
// its frame; a height of 0 fits the height to the content, a size of 0 both.
// A new scale sizes an open window anew. While a fitted height settles, the
// window is kept above the main window's bottom edge, so that its last line
// shows without scrolling when the main window is tall enough for it.
void place(std::string_view title, ImVec2 pivot_at, ImVec2 pivot, ImVec2 content, Gui& gui) {
    const float scale = ui_scale();
    auto [entry, first] = ui_context().placed_windows.try_emplace(std::string(title));
    UiContext::PlacedWindow& placed = entry->second;
    const bool rescaled = !first && placed.scale != scale;
    content = ImVec2(content.x * scale, content.y * scale);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImVec2 size(0, 0);
    if (content.x > 0) {
        size.x = content.x + style.WindowPadding.x * 2.0f;
        if (content.y > 0) size.y = content.y + ImGui::GetFrameHeight() + style.WindowPadding.y * 2.0f;
    }
    if (first || rescaled) {
        ImGui::SetNextWindowSize(size, first ? ImGuiCond_FirstUseEver : ImGuiCond_Always);
        placed = {scale, k_settling_frames};
    }
    // Never above or left of the main window, so the title bar stays in reach
    // when the window is larger than the main window.
    const ImVec2 at(viewport->WorkPos.x + viewport->WorkSize.x * pivot_at.x - size.x * pivot.x,
                    viewport->WorkPos.y + viewport->WorkSize.y * pivot_at.y - size.y * pivot.y);
    ImGui::SetNextWindowPos(ImVec2(std::max(at.x, viewport->WorkPos.x), std::max(at.y, viewport->WorkPos.y)),
                            ImGuiCond_FirstUseEver, size.x > 0 ? ImVec2(0, 0) : pivot);
    if (placed.settling <= 0) return;
    --placed.settling;
    gui.request_repaint();  // settled within a few frames, not seconds
    const ImGuiWindow* window = ImGui::FindWindowByName(gui_text(title).c_str());
    if (window == nullptr) return;  // not made yet: nothing measured
    const float bottom = viewport->WorkPos.y + viewport->WorkSize.y;
    const float height = coming_height(*window);
    if (window->Pos.y + height > bottom) {
        ImGui::SetNextWindowPos(ImVec2(window->Pos.x, std::max(viewport->WorkPos.y, bottom - height)));
    }
}

// Begins a window and records it for the trace; always pair with End().
bool begin_window(std::string_view title, bool* open, ImGuiWindowFlags flags = 0) {
    const bool visible = ImGui::Begin(gui_text(title).c_str(), open, flags);
    ui::trace_window(title);
    return visible;
}

// Escape closes the floating window in front, as its close control does,
// unless it ends the use of a control (typing, a slider moved by keys).
bool escape_closes_this_window() {
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && key_pressed(ImGuiKey_Escape, false) &&
           no_item_in_use();
}

// For the footprint measurement (bench/footprint): with FOK_TRACE_TITLES
// set, every title the tracking takes over goes to standard error with the
// monotonic clock's reading, to set beside the moments the windows changed.
bool titles_traced() {
    static const bool wanted = std::getenv("FOK_TRACE_TITLES") != nullptr;
    return wanted;
}

void trace_title_taken(ActivityApp& app) {
    std::fprintf(stderr, "title %lld %s\n", static_cast<long long>(app.seams.clock.now().nanos),
                 app.current_title.c_str());
}

// What comes before the layout: tracking, the alert with the fresh total,
// the notes waiting for the status line.
void step_before_layout(ActivityApp& app, Gui& gui) {
    // 1. Tracking, then the alert with the fresh total.
    if (titles_traced()) {
        // Only then is the title copied: no cost in every frame otherwise.
        const std::string title_before = app.current_title;
        tracking_step(app);
        if (app.current_title != title_before) trace_title_taken(app);
    } else {
        tracking_step(app);
    }
    // The window in front changed too soon after the last poll to be taken,
    // or counting just resumed: a frame as soon as the next poll may take the
    // window in front, not a second on.
    if (const std::optional<Duration> wait = next_step_due(app)) {
        gui.request_repaint_after(static_cast<double>(wait->secs) + wait->nanos / 1e9);
    }
    check_target_alert(app, gui);
    if (!app.start_note.empty()) queue_status(app, std::exchange(app.start_note, {}), gui);
    // Titles that could not be read for a while went to "Unbekanntes
    // Fenster": the user should know why, once, there and on the terminal.
    if (std::string note = app.seams.probe.take_note(); !note.empty()) {
        std::fprintf(stderr, "Hinweis: %s\n", note.c_str());
        queue_status(app, std::move(note), gui);
    }
}

// The timed windows, as the app record keeps them.
struct Timed {
    const char* title;
    ImVec2 content;
    TimedWindow window;
    bool (*body)(const ActivityApp&);
};

std::array<Timed, 2> timed_windows(ActivityApp& app) {
    return {{
        {"🎉 Überraschung! 🎉", ImVec2(600, 600), {app.surprise_shown_at, &app.surprise_texture}, surprise_body},
        {"💖 Eine besondere Nachricht 💖",
         ImVec2(400, 200),
         {app.dedication_shown_at},
         [](const ActivityApp&) { return dedication_body(); }},
    }};
}

void layout(ActivityApp& app, Gui& gui) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Tab is ours (move_focus_on_tab), not the toolkit's, in every window.
    ImGui::PushItemFlag(ImGuiItemFlags_NoTabStop, true);

    // 2. Top bar: full width along the top edge, as tall as its content.
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSizeConstraints(ImVec2(viewport->WorkSize.x, 20),
                                        ImVec2(viewport->WorkSize.x, viewport->WorkSize.y));
    float top_height = 0;
    if (ImGui::Begin("##top_bar", nullptr, k_panel_flags | ImGuiWindowFlags_AlwaysAutoResize)) {
        top_bar(app, gui);
    }
    top_height = ImGui::GetWindowHeight();
    // Separator line below the bar.
    {
        const ImVec2 pos = ImGui::GetWindowPos();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, pos.y + top_height - 1),
                                            ImVec2(pos.x + ImGui::GetWindowWidth(), pos.y + top_height - 1),
                                            ImGui::GetColorU32(ImGuiCol_Separator));
    }
    ImGui::End();

    // 3. Main panel: the rest of the window.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x, viewport->WorkPos.y + top_height));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x, std::max(0.0f, viewport->WorkSize.y - top_height)));
    if (ImGui::Begin("##main_panel", nullptr, k_panel_flags)) main_panel(app, gui);
    ImGui::End();

    // 4. About: a copy of the flag, written back after the window. Its
    // picture goes when it closes (the GPU copy after this frame is drawn).
    if (app.show_about) {
        bool open = true;
        place("Über", ImVec2(0.03f, 0.12f), ImVec2(0, 0), ImVec2(400, 0), gui);
        if (begin_window("Über", &open)) about_body(app, gui);
        if (escape_closes_this_window()) open = false;
        ImGui::End();
        app.show_about = open;
    }
    if (!app.show_about) ui_context().about_qr.release();

    // 5. Settings: the flag itself is bound to the close control.
    if (app.show_settings) {
        place("Einstellungen", ImVec2(0.97f, 0.12f), ImVec2(1, 0), ImVec2(0, 0), gui);
        if (begin_window("Einstellungen", &app.show_settings)) settings_body(app);
        if (escape_closes_this_window()) app.show_settings = false;
        ImGui::End();
    }

    // 6. Timed windows, in the middle. Their title-bar close control
    // closes them like "Schließen" does.
    for (Timed& t : timed_windows(app)) {
        if (!t.window.is_open() || t.window.expire(app.seams.clock.now())) continue;
        bool close_requested = false;
        bool open = true;
        place(t.title, ImVec2(0.5f, 0.5f), ImVec2(0.5f, 0.5f), t.content, gui);
        if (begin_window(t.title, &open, ImGuiWindowFlags_NoResize)) close_requested = t.body(app);
        if (escape_closes_this_window()) close_requested = true;
        ImGui::End();
        if (close_requested || !open) t.window.close();
    }

    ImGui::PopItemFlag();
    move_focus_on_tab();
}

// What comes after the layout, so that it sees what this frame's widgets
// changed: the kept report and the requests for the next wake.
void step_after_layout(ActivityApp& app, Gui& gui) {
    // 7. The report on disk, with what this frame's check box says; a
    // report that had to move, or cannot be written, is told at once.
    keep_report(app);
    if (std::string note = app.kept_report.take_note(); !note.empty()) queue_status(app, std::move(note), gui);

    // 8. The next frame within a second, input or not, and one when the
    // status line is due to change, so that a waiting note comes on time.
    gui.request_repaint_after(static_cast<double>(k_longest_frame_gap.secs) + k_longest_frame_gap.nanos / 1e9);
    if (const std::optional<double> due = status_due_in(app, gui)) gui.request_repaint_after(*due);
}

// The text a step may have brought that the first frame after it draws: the
// title in front (its row) and the status line. Its characters are noted
// now, so the atlas rebuilt before that frame has them; found only by that
// frame, they would show as the fallback glyph until the frame after.
void note_unseen_text(const ActivityApp& app) {
    note_text(cut_chars(app.current_title, k_title_chars_drawn));
    if (app.status_message) note_text(*app.status_message);
}

}  // namespace

void frame_update(ActivityApp& app, Gui& gui) {
    step_before_layout(app, gui);
    layout(app, gui);
    step_after_layout(app, gui);
}

void unseen_step(ActivityApp& app, Gui& gui) {
    step_before_layout(app, gui);
    // What the top bar and the timed windows do in a frame besides drawing,
    // in the same order.
    poll_save_result(app, gui);
    expire_status(app, gui);
    for (Timed& t : timed_windows(app)) {
        if (t.window.is_open()) t.window.expire(app.seams.clock.now());
    }
    step_after_layout(app, gui);
    note_unseen_text(app);
}

}  // namespace fok
