// Content of the About window and of the two timed windows (surprise picture,
// dedication message).
#include "app/widgets/extra_windows.h"

#include "app/look/cached_picture.h"
#include "app/look/ui.h"

#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>

// FOK_MAKER_WEB_HOST, FOK_MAKER_WEB_URL and FOK_BTC_ADDRESS come from the build
// settings only (app.cmake), so the QR picture made from the same setting and
// the address shown beside it cannot disagree.

namespace fok {
namespace {

// `w` x `h` fitted into a box, aspect ratio kept.
ImVec2 fit(float w, float h, float box_w, float box_h) {
    const float scale = std::min(box_w / w, box_h / h);
    return ImVec2(w * scale, h * scale);
}

void centered_next(float w) {
    const float avail = ImGui::GetContentRegionAvail().x;
    if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
}

}  // namespace

void about_body(ActivityApp& app, Gui& gui) {
    ui::heading("Über Taktwerk");
    ImGui::Dummy(ImVec2(0, scaled(10)));
    ui::strong("Autor: Korvell");
    ui::text_wrapped(
        "Dieses Programm wurde entwickelt, um die aktive Zeit von Fenstern zu verfolgen und Benutzern zu helfen, "
        "ihre Arbeitszeit effizient zu überwachen.");
    ImGui::Dummy(ImVec2(0, scaled(10)));
    ui::strong("Kontakt:");
    ui::text("Webseite: ");
    ImGui::SameLine(0, 0);
    if (ui::link(FOK_MAKER_WEB_HOST)) app.seams.url_opener.open_url(FOK_MAKER_WEB_URL);
    ImGui::Dummy(ImVec2(0, scaled(10)));
    ui::strong("Unterstützen Sie uns:");
    ui::text_wrapped("Bitcoin (BTC) Spenden für einen guten Zweck bitte an:");
    // Selectable, so the address can be marked and copied.
    {
        ImGui::PushFont(ui_context().fonts.mono);
        static_assert(sizeof(FOK_BTC_ADDRESS) > 1);
        char address[] = FOK_BTC_ADDRESS;
        const float w = ImGui::CalcTextSize(address).x + ImGui::GetStyle().FramePadding.x * 2.0f;
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
        ImGui::SetNextItemWidth(std::max(w, scaled(50.0f)));
        ImGui::InputText("##btc_adresse", address, sizeof address, ImGuiInputTextFlags_ReadOnly);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        ui::trace_last_item(TraceItem::Kind::text, FOK_BTC_ADDRESS);
        ImGui::PopFont();
    }
    ImGui::Dummy(ImVec2(0, scaled(5)));
    {
        // Kept while the window is open (the frame releases it on close). A
        // failure is kept too, and said again every frame so that the status
        // line holds it as long as the window shows the fallback.
        const TextureResult& qr = ui_context().about_qr.get(app.seams.textures, app.btc_qr_png, "btc_qr");
        if (auto* texture = std::get_if<std::unique_ptr<Texture>>(&qr)) {
            const Texture& t = **texture;
            ui::image(t.id(), fit(static_cast<float>(t.width()), static_cast<float>(t.height()), 150, 150), t.name());
        } else {
            set_status(app, "Konnte BTC QR-Code nicht laden: " + std::get<std::string>(qr), gui);
            ui::text("Konnte BTC QR-Code nicht laden.");
        }
    }
    ImGui::Dummy(ImVec2(0, scaled(10)));
    ui::text("Version: 1.1.1");
    ui::text("Jahr: 2025");
}

bool surprise_body(const ActivityApp& app) {
    if (!app.surprise_texture) {
        ui::text("Bild konnte nicht geladen werden!");
    } else {
        const Texture& t = *app.surprise_texture;
        ui::image(t.id(), fit(static_cast<float>(t.width()), static_cast<float>(t.height()), 600, 600), t.name());
    }
    return ui::button("Schließen");
}

bool dedication_body() {
    ImGui::Dummy(ImVec2(0, scaled(10)));
    const char* message =
        "Das hier ist für einen ganz besonderen Menschen der am 21.06.2025 'ja' zu mir gesagt hat. Ich liebe dich "
        "mein Mirelchen \xF0\x9F\x92\x96";
    ImGui::PushFont(ui_context().fonts.dedication);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 105, 180, 255));
    // Wrapped lines, each centred.
    const std::string text = gui_text(message);
    const float wrap = ImGui::GetContentRegionAvail().x;
    const char* start = text.c_str();
    const char* end = start + text.size();
    ImFont* font = ImGui::GetFont();
    ImGui::BeginGroup();
    while (start < end) {
        const char* line_end = font->CalcWordWrapPositionA(1.0f, start, end, wrap);
        if (line_end == start) line_end = start + 1;
        const float w = ImGui::CalcTextSize(start, line_end).x;
        centered_next(w);
        ImGui::TextUnformatted(start, line_end);
        start = line_end;
        while (start < end && *start == ' ') ++start;
    }
    ImGui::EndGroup();
    ui::trace_last_item(TraceItem::Kind::text, message);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, scaled(20)));
    const float button_w = ImGui::CalcTextSize(gui_text("Schließen").c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
    centered_next(button_w);
    return ui::button("Schließen");
}

}  // namespace fok
