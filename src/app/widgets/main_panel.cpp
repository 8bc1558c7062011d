// The central panel: heading, save-at-exit check box, pause notice, target
// row and line, total, and the table of titles, largest first.
#include "app/widgets/main_panel.h"

#include "app/look/ui.h"
#include "app/widgets/table_columns.h"
#include "app/widgets/target.h"
#include "utils/reading.h"

#include <imgui.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace fok {
namespace {

// Horizontally centred item of width `w` in the current window.
void center_next(float w) {
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
}

void centered_text(ImFont* font, std::string_view s) {
    ImGui::PushFont(font);
    center_next(ImGui::CalcTextSize(gui_text(s).c_str()).x);
    ui::text(s);
    ImGui::PopFont();
}

using Row = Reading::Row;

}  // namespace

void pause_notice(const ActivityApp& app) {
    const Duration idle = duration_between(app.last_activity, app.seams.clock.now());
    const char* symbol = idle.secs % 2 == 0 ? "\xF0\x9F\x98\xB4" : "\xF0\x9F\x92\xA4";  // sleeping face / zzz
    ImGui::Dummy(ImVec2(0, scaled(20)));
    centered_text(ui_context().fonts.sleep_symbol, symbol);
    ImGui::Dummy(ImVec2(0, scaled(10)));
    centered_text(ui_context().fonts.pause_notice, "Inaktivität erkannt - Pause!");
    ImGui::Dummy(ImVec2(0, scaled(20)));
}

void window_table(const ActivityApp& app, const Reading& reading) {
    const ActivityTable& table = app.window_times;

    // The reading's order, the window in front among the rest even before its
    // first credit; below the first max_rows it still shows, as a row of its
    // own after them.
    const std::vector<Row> rows = reading.first_rows(app.max_rows);
    const std::size_t shown = rows.size();
    const bool current_drawn =
        std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return reading.is_current(r); });

    // The scroll area shrinks to its content: header in the heading font,
    // rows in the body font.
    const std::size_t body_rows = shown + (current_drawn ? 0 : 1);
    const float padding = ImGui::GetStyle().CellPadding.y * 2.0f;
    const float row_h = ImGui::GetTextLineHeight() + padding;
    const float header_h = ui_context().fonts.heading->FontSize + padding;
    const float content_h = header_h + row_h * static_cast<float>(body_rows) + 1.0f;
    const float scale = ui_scale();
    const float max_h = std::max(row_h * 2.0f, ImGui::GetContentRegionAvail().y - 100.0f * scale);
    const float height = std::min(content_h, max_h);

    constexpr ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
    const std::span<const TableColumn> columns = table_columns();
    if (!ImGui::BeginTable("window_table", static_cast<int>(columns.size()), flags, ImVec2(0, height))) return;
    for (const TableColumn& column : columns) {
        if (column.width == TableColumn::k_stretch) {
            ImGui::TableSetupColumn(column.header, ImGuiTableColumnFlags_WidthStretch);
        } else {
            ImGui::TableSetupColumn(column.header, ImGuiTableColumnFlags_WidthFixed, column.width * scale);
        }
    }

    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (const TableColumn& column : columns) {
        ImGui::TableNextColumn();
        ui::heading(column.header);
    }
    auto row = [&](const TableRow& r) {
        ImGui::TableNextRow();
        for (const TableColumn& column : columns) {
            ImGui::TableNextColumn();
            ui::text(column.cell(r));
        }
    };
    for (std::size_t k = 0; k < shown; ++k) {
        const Row& r = rows[k];
        row(TableRow{k + 1, reading.title(r), r.shown, reading.total()});
    }
    if (!current_drawn) {
        row(TableRow{table.size() + 1, app.current_title, reading.current_shown(), reading.total()});
    }
    ImGui::EndTable();
}

void main_panel(ActivityApp& app, Gui& gui) {
    ui::heading("Aktive Fenster-Zeiten");
    ui::checkbox("Aktivität beim Schließen speichern", &app.save_on_exit);
    if (app.is_paused) pause_notice(app);
    target_entry(app, gui);
    if (app.target_time) {
        target_line(app);
        check_target_alert(app, gui);
    }
    // One clock reading for the total and the rows, so they always agree.
    const Reading reading(app.window_times, app.current_title, app.segment_start, app.is_paused, app.seams.clock.now());
    ui::text("Gesamtzeit: " + format_duration(reading.total()));
    window_table(app, reading);
}

}  // namespace fok
