// The top bar (save, settings, about, status line), what its buttons' clicks
// open, and the settings window's content. Counting bursts and ageing the
// status line are done by their own routines.
#include "app/widgets/top_bar.h"

#include "app/look/embedded_texture.h"
#include "app/look/ui.h"
#include "app/report/save_flow.h"
#include "app/widgets/group_frame.h"
#include "app/widgets/status_line.h"

#include <imgui.h>

#include <algorithm>

namespace fok {
namespace {

// Outline of a resting (neither hovered nor pressed) button, 1 point wide.
void resting_outline(ImU32 color) {
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) return;
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), color,
                                        ImGui::GetStyle().FrameRounding, 0, 1.0f);
}

void load_surprise_texture(ActivityApp& app, Gui& gui) {
    if (app.surprise_texture) return;  // reused while the window is open
    TextureResult result = load_embedded_texture(app.seams.textures, app.surprise_png, "sexy_image");
    if (auto* texture = std::get_if<std::unique_ptr<Texture>>(&result)) {
        app.surprise_texture = std::move(*texture);
    } else {
        set_status(app, "Konnte sexy.png nicht laden: " + std::get<std::string>(result), gui);
    }
}

// Every press opens the settings; a mouse click that completes a burst also
// opens the surprise, from that click on. Presses by key are no clicks of a
// burst: the hidden windows stay behind the mouse.
void settings_clicked(ActivityApp& app, Gui& gui, bool by_mouse) {
    app.show_settings = true;
    if (!by_mouse) return;
    const Instant now = app.seams.clock.now();
    if (count_click(k_settings_burst, {app.settings_click_count, app.click_window_start}, now)) {
        app.surprise_shown_at = now;
        load_surprise_texture(app, gui);
    }
}

// Every press opens About; a mouse click that completes a burst also opens
// the dedication.
void about_clicked(ActivityApp& app, bool by_mouse) {
    app.show_about = true;
    if (!by_mouse) return;
    const Instant now = app.seams.clock.now();
    if (count_click(k_about_burst, {app.about_click_count, app.about_click_window_start}, now)) {
        app.dedication_shown_at = now;
    }
}

}  // namespace

void top_bar(ActivityApp& app, Gui& gui) {
    ImGui::Dummy(ImVec2(0, scaled(5)));
    ui::group_frame(6.0f, [&] {
        if (ui::button("Speichern")) start_save(app, gui);
        resting_outline(IM_COL32(255, 0, 0, 255));
        ImGui::SameLine();
        if (ui::button("Einstellungen")) settings_clicked(app, gui, ui::pressed_by_mouse());
        resting_outline(IM_COL32(0, 0, 255, 255));
    });

    // "?" at the right edge of its own row.
    const float width = ImGui::CalcTextSize("?").x + ImGui::GetStyle().FramePadding.x * 2.0f;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
    if (ui::button("?")) about_clicked(app, ui::pressed_by_mouse());
    resting_outline(IM_COL32(0, 255, 0, 255));

    poll_save_result(app, gui);

    expire_status(app, gui);
    if (app.status_message) {
        ui::group_frame(5.0f, [&] { ui::text(*app.status_message); });
    }
}

void settings_body(ActivityApp& app) {
    // A fixed width: the toolkit's default is a share of the window width,
    // which the window's fit-to-content cannot settle, and leaves the second
    // slider cut off at the right edge when the window first opens.
    const float slider_width = ImGui::GetFontSize() * 12.0f;
    ImGui::AlignTextToFramePadding();
    ui::text("Max. Zeilen: ");
    ImGui::SameLine();
    int rows = static_cast<int>(std::clamp<std::uint64_t>(app.max_rows, 5, 50));
    ImGui::SetNextItemWidth(slider_width);
    ImGui::SliderInt("##max_zeilen", &rows, 5, 50, "%d", ImGuiSliderFlags_AlwaysClamp);
    ui::trace_last_item(TraceItem::Kind::input, "Max. Zeilen");
    ui::focus_stop(false);
    app.max_rows = static_cast<std::uint64_t>(std::clamp(rows, 5, 50));

    ImGui::AlignTextToFramePadding();
    ui::text("Inaktivitätsgrenze (Sekunden): ");
    ImGui::SameLine();
    std::uint32_t limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(app.inactivity_limit.secs, UINT32_MAX));
    ImGui::SetNextItemWidth(slider_width);
    ImGui::SliderScalar("##inaktivitaet", ImGuiDataType_U32, &limit, &k_limit_min, &k_limit_max, "%u",
                        ImGuiSliderFlags_AlwaysClamp);
    ui::trace_last_item(TraceItem::Kind::input, "Inaktivitätsgrenze");
    ui::focus_stop(false);
    // Written back every frame the window is open, moved or not.
    app.inactivity_limit = Duration::from_secs(std::clamp(limit, k_limit_min, k_limit_max));
}

}  // namespace fok
