// The GUI context, text as the atlas draws it, the scale, and the recording
// widget helpers.
#include "app/look/ui.h"

#include "shell/toolkit_versions.h"

#include <imgui_internal.h>

#include <optional>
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
                                          ImGui::GetFontSize(), ImGui::GetItemID()});
}

// The last item has the keyboard focus, shown, and Enter went down in this
// frame. Space presses a focused control in every toolkit version, Enter
// only in the newer ones; `done` is what the toolkit made of the frame
// already, so that one press never counts twice. A focus that does not show
// (at the start, after using the mouse) presses nothing, as with Space.
bool entered(bool done) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return !done && !g.NavDisableHighlight && ImGui::IsItemFocused() && enter_key_pressed() && g.ActiveId == 0;
}

// Where the main window's two panels are one: they have no title bar, every
// floating window has one.
const ImGuiWindow* focus_group(const ImGuiWindow* window) {
    if (window == nullptr) return nullptr;
    window = window->RootWindow;
    return (window->Flags & ImGuiWindowFlags_NoTitleBar) ? nullptr : window;
}

}  // namespace

void move_focus_on_tab() {
    UiContext* ctx = current_context();
    if (ctx == nullptr) return;
    std::vector<UiContext::FocusStop> stops = std::move(ctx->focus_stops);
    ctx->focus_stops.clear();
    const ImGuiIO& io = ImGui::GetIO();
    if (!key_pressed(ImGuiKey_Tab, true) || io.KeyCtrl || io.KeyAlt) return;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiWindow* group = focus_group(g.NavWindow);
    std::vector<const UiContext::FocusStop*> ring;
    for (const auto& stop : stops) {
        if (focus_group(stop.window) == group) ring.push_back(&stop);
    }
    if (ring.empty()) return;
    const bool back = io.KeyShift;
    // While nothing shows the focus (at the start, after using the mouse),
    // Tab first shows where it is, as a dialog whose first control has the
    // focus; then it moves on. Outside the controls it starts at the first
    // (Shift+Tab: the last) of the window in front.
    const bool shown = !g.NavDisableHighlight;
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < ring.size() && !next; ++i) {
        if (ring[i]->id != g.NavId) continue;
        if (!shown) {
            next = i;
        } else {
            next = back ? (i + ring.size() - 1) % ring.size() : (i + 1) % ring.size();
        }
    }
    for (std::size_t k = 0; k < ring.size() && !next; ++k) {
        const std::size_t i = back ? ring.size() - 1 - k : k;
        if (ring[i]->window == g.NavWindow) next = i;
    }
    if (!next) next = back ? ring.size() - 1 : 0;
    // A text field in use lets go now, so that it ends without a commit.
    if (g.ActiveId != 0) ImGui::ClearActiveID();
    ctx->focus_next = ring[*next]->id;
}

std::string gui_text(std::string_view text) {
    UiContext* ctx = current_context();
    if (ctx == nullptr || !ctx->atlas) return std::string(text);
    return ctx->atlas->drawable(text);
}

void note_text(std::string_view text) {
    UiContext* ctx = current_context();
    if (ctx != nullptr && ctx->atlas) ctx->atlas->drawable(text);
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
    // Every control by keyboard: arrows, Space and Enter from the toolkit,
    // Tab and Escape from the frame (move_focus_on_tab, the windows).
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;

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
    bool clicked = ImGui::Button(gui_text(label).c_str());
    clicked = clicked || entered(clicked);
    trace(TraceItem::Kind::button, label);
    focus_stop(false);
    return clicked;
}

bool checkbox(std::string_view label, bool* value) {
    bool changed = ImGui::Checkbox(gui_text(label).c_str(), value);
    if (entered(changed)) {
        *value = !*value;
        changed = true;
    }
    trace(TraceItem::Kind::checkbox, label);
    focus_stop(false);
    return changed;
}

bool link(std::string_view label) {
    // A hyperlink: link-coloured text, hand cursor, underline while hovered.
    // An invisible button under the text makes it a control the keyboard
    // reaches and presses like any other.
    const std::string t = gui_text(label);
    const ImVec4 color = ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered];
    const ImVec2 size = ImGui::CalcTextSize(t.c_str());
    const ImVec2 at = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(("##link_" + t).c_str(), size);
    clicked = clicked || entered(clicked);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(color), t.c_str());
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, ImGui::GetColorU32(color));
    }
    trace(TraceItem::Kind::link, label);
    focus_stop(false);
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

void focus_stop(bool takes_text) {
    UiContext* ctx = current_context();
    const ImGuiID id = ImGui::GetItemID();
    if (ctx == nullptr || id == 0) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ctx->focus_stops.push_back({id, window, takes_text});
    if (ctx->focus_next != id) return;
    ctx->focus_next = 0;
    focus_item(id, takes_text);
}

bool pressed_by_mouse() {
    return ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
           ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

}  // namespace ui
}  // namespace fok
