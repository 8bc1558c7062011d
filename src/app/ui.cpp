// The GUI context, text as the atlas draws it, the scale, and the recording
// widget helpers.
#include "app/ui.h"

#include <imgui_internal.h>

#include <utility>

namespace fok {
namespace {

// The binding of a UiContext to its GUI context lives in the toolkit's slot
// for the program's own data, which goes with the GUI context (tests run
// several in turn and nest them); only this file reads or writes it.
UiContext* current_context() {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    return static_cast<UiContext*>(ImGui::GetIO().UserData);
}

void trace(TraceItem::Kind kind, std::string_view text) {
    UiContext* ctx = current_context();
    if (ctx == nullptr || ctx->trace == nullptr) return;
    ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    ctx->trace->items.push_back(TraceItem{kind, std::string(text), window ? window->Name : "", ImGui::GetItemRectMin(),
                                          ImGui::GetItemRectMax(), ImGui::GetColorU32(ImGuiCol_Text),
                                          ImGui::GetFontSize()});
}

}  // namespace

std::string gui_text(std::string_view text) {
    UiContext* ctx = current_context();
    if (ctx == nullptr || !ctx->atlas) return std::string(text);
    return ctx->atlas->drawable(text);
}

bool update_font_atlas() {
    UiContext* ctx = current_context();
    if (ctx == nullptr || !ctx->atlas) return false;
    const float old_scale = ctx->atlas->built_scale();
    if (!ctx->atlas->update()) return false;
    ctx->fonts = ctx->atlas->fonts();
    if (const float scale = ctx->atlas->built_scale(); scale != old_scale) {
        ImGuiStyle& style = ImGui::GetStyle();
        style = ctx->unscaled_style;
        style.ScaleAllSizes(scale);
    }
    return true;
}

bool font_atlas_wants_update() {
    UiContext* ctx = current_context();
    return ctx != nullptr && ctx->atlas && ctx->atlas->wants_rebuild();
}

void set_ui_scale(float scale) {
    UiContext* ctx = current_context();
    if (ctx == nullptr || !ctx->atlas || !(scale > 0.0f)) return;
    ctx->atlas->set_scale(scale);
}

float ui_scale() {
    UiContext* ctx = current_context();
    return ctx != nullptr && ctx->atlas ? ctx->atlas->built_scale() : 1.0f;
}

UiContext::UiContext(const std::optional<FontFiles>& files, std::unique_ptr<FontFallback> fallback)
    : atlas(std::make_unique<FontAtlas>(files, std::move(fallback))), gui_(ImGui::GetCurrentContext()) {
    fonts = atlas->fonts();

    // Opaque floating windows: the toolkit's slightly see-through default lets
    // the table's text show through the About window.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    unscaled_style = ImGui::GetStyle();

    ImGui::GetIO().UserData = this;
}

UiContext::~UiContext() {
    // Only while its GUI context is the current one: one already destroyed
    // is not touched, nor is another's.
    if (ImGui::GetCurrentContext() == gui_ && ImGui::GetIO().UserData == this) ImGui::GetIO().UserData = nullptr;
}

UiContext& ui_context() {
    return *current_context();
}

namespace ui {

void text(std::string_view s) {
    const std::string t = gui_text(s);
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    trace(TraceItem::Kind::text, s);
}

void text_colored(const ImVec4& color, std::string_view s) {
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    text(s);
    ImGui::PopStyleColor();
}

void text_in_font(ImFont* font, std::string_view s) {
    ImGui::PushFont(font);
    text(s);
    ImGui::PopFont();
}

void heading(std::string_view s) {
    text_in_font(ui_context().fonts.heading, s);
}
void strong(std::string_view s) {
    // Strong text: the bold cut in the brightest text colour.
    ImGui::PushFont(ui_context().fonts.strong);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    text_wrapped(s);
    ImGui::PopStyleColor();
    ImGui::PopFont();
}
void monospace(std::string_view s) {
    text_in_font(ui_context().fonts.mono, s);
}

void text_wrapped(std::string_view s) {
    const std::string t = gui_text(s);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    ImGui::PopTextWrapPos();
    trace(TraceItem::Kind::text, s);
}

bool button(std::string_view label) {
    const bool clicked = ImGui::Button(gui_text(label).c_str());
    trace(TraceItem::Kind::button, label);
    return clicked;
}

bool checkbox(std::string_view label, bool* value) {
    const bool changed = ImGui::Checkbox(gui_text(label).c_str(), value);
    trace(TraceItem::Kind::checkbox, label);
    return changed;
}

bool link(std::string_view label) {
    // A hyperlink: link-coloured text, hand cursor, underline while hovered.
    const std::string t = gui_text(label);
    const ImVec4 color = ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered];
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextUnformatted(t.c_str());
    ImGui::PopStyleColor();
    const bool hovered = ImGui::IsItemHovered();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, ImGui::GetColorU32(color));
    }
    trace(TraceItem::Kind::link, label);
    return clicked;
}

void image(void* texture_id, ImVec2 size, std::string_view name) {
    ImGui::Image(texture_id, size);
    trace(TraceItem::Kind::image, name);
}

void trace_window(std::string_view title) {
    UiContext* ctx = current_context();
    if (ctx == nullptr || ctx->trace == nullptr) return;
    ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    ctx->trace->items.push_back(TraceItem{
        TraceItem::Kind::window, std::string(title), window ? window->Name : "", window ? window->Pos : ImVec2(),
        window ? ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y) : ImVec2(), 0, 0});
}

void trace_last_item(TraceItem::Kind kind, std::string_view label) {
    trace(kind, label);
}

}  // namespace ui
}  // namespace fok
