// The target time: entry row, coloured target line, and the alert that plays
// once when the total passes the target.
#include "app/widgets/target.h"

#include "app/look/ui.h"
#include "app/widgets/status_line.h"
#include "audio/audio.h"
#include "shell/toolkit_versions.h"
#include "utils/time_of_day.h"

#include <imgui.h>

#include <cstring>

namespace fok {
namespace {

constexpr std::size_t k_max_target_chars = 5;

}  // namespace

void commit_target(ActivityApp& app, Gui& gui) {
    const auto parsed = parse_time_of_day(app.target_input);
    if (!parsed) {
        set_status(app, "Ungültiges Format. Bitte HH:MM eingeben.", gui);
    } else if (parsed->secs == 0) {
        set_status(app, "Die Soll-Zeit darf nicht 00:00 sein.", gui);
    } else {
        app.target_time = *parsed;
        app.target_reached = false;
        // Appended rather than "literal + string": GCC 12 warns falsely
        // (-Wrestrict) on that form at -O2 and above.
        std::string message = "Soll-Zeit gesetzt auf ";
        message += app.target_input;
        set_status(app, std::move(message), gui);
    }
}

void reset_target(ActivityApp& app, Gui& gui) {
    app.target_time.reset();
    app.target_input = "00:00";
    app.target_reached = false;
    set_status(app, "Soll-Zeit zurückgesetzt", gui);
}

void target_entry(ActivityApp& app, Gui& gui) {
    ImGui::AlignTextToFramePadding();
    ui::text("Soll-Zeit (HH:MM): ");
    ImGui::SameLine();

    char buffer[k_max_target_chars + 1] = {};
    std::strncpy(buffer, app.target_input.c_str(), k_max_target_chars);
    ImGui::SetNextItemWidth(scaled(50.0f));
    ImGui::InputTextWithHint("##soll_zeit", "HH:MM", buffer, sizeof buffer);
    ui::trace_last_item(TraceItem::Kind::input, "Soll-Zeit");
    ui::focus_stop(true);
    app.target_input = buffer;

    // Only Enter commits; leaving the field by Tab or mouse keeps the text.
    if (ImGui::IsItemDeactivated() && enter_key_pressed()) commit_target(app, gui);

    ImGui::SameLine();
    if (ui::button("Reset")) reset_target(app, gui);
}

void target_line(const ActivityApp& app) {
    const bool over = app.total_time > *app.target_time;
    const ImVec4 color = over ? ImVec4(1, 0, 0, 1) : ImVec4(0, 1, 0, 1);
    ui::text_colored(color, "Soll-Zeit: " + format_hours_minutes(*app.target_time));
}

void check_target_alert(ActivityApp& app, Gui& gui) {
    if (!app.target_time || app.target_reached) return;
    if (!(app.total_time > *app.target_time)) return;
    app.target_reached = true;  // before the tone: a failed tone is not retried
    if (auto error = audio::play_beep(app.seams.audio)) {
        // The program's own doing, not an answer to a click: it waits for
        // whatever the line shows rather than cutting it short.
        queue_status(app, "Fehler beim Abspielen des Beeps: " + *error, gui);
    }
}

}  // namespace fok
