// Fonts, emoji glyphs and the recording widget helpers.
#include "app/ui.h"

#include "utils/embedded_emoji.h"
#include "utils/image.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <utility>

namespace fok {
namespace {

constexpr float k_body_size = 16.0f;
constexpr float k_heading_size = 22.0f;
constexpr float k_mono_size = 15.0f;
constexpr float k_sleep_symbol_size = 64.0f;
constexpr float k_pause_notice_size = 24.0f;
constexpr float k_dedication_size = 18.0f;

// The emoji the program writes, and the private-use code points whose glyphs
// are our pictures of them (the toolkit's characters are 16 bits wide).
struct EmojiGlyph {
    const char* utf8;
    ImWchar code;
    std::span<const unsigned char> png;
};

std::array<EmojiGlyph, 4> emoji_glyphs() {
    using namespace embedded;
    return {{
        {"\xF0\x9F\x98\xB4", 0xE000, {emoji_sleeping_png, emoji_sleeping_png_size}},  // sleeping face
        {"\xF0\x9F\x92\xA4", 0xE001, {emoji_zzz_png, emoji_zzz_png_size}},            // zzz
        {"\xF0\x9F\x8E\x89", 0xE002, {emoji_party_png, emoji_party_png_size}},        // party popper
        {"\xF0\x9F\x92\x96", 0xE003, {emoji_heart_png, emoji_heart_png_size}},        // sparkling heart
    }};
}

// Latin-1 and extensions, Greek, Cyrillic, punctuation, currency, letterlike
// symbols, arrows, shapes: what window titles commonly carry.
const ImWchar k_title_ranges[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000, 0x206F, 0x20A0, 0x20CF,
    0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF, 0x2500, 0x25FF, 0x2600, 0x26FF, 0xFFFD, 0xFFFD, 0,
};
const ImWchar k_latin1_ranges[] = {0x0020, 0x00FF, 0xFFFD, 0xFFFD, 0};
// The sleep symbol's font draws only our glyphs; a blank is all it needs of
// its own, which keeps the atlas small.
const ImWchar k_blank_range[] = {0x0020, 0x0020, 0};

ImFont* add_font(ImFontAtlas& atlas, const std::string& file, float size, const ImWchar* ranges) {
    ImFontConfig config;
    config.OversampleH = 2;
    if (!file.empty()) {
        if (ImFont* font = atlas.AddFontFromFileTTF(file.c_str(), size, &config, ranges)) return font;
    }
    config.SizePixels = size;
    return atlas.AddFontDefault(&config);
}

// Box-filtered resize of an RGBA picture into a size x size square.
std::vector<std::uint8_t> resize_rgba(const RgbaImage& src, int size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
    const float sx = static_cast<float>(src.width) / size;
    const float sy = static_cast<float>(src.height) / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int x0 = static_cast<int>(x * sx);
            const int y0 = static_cast<int>(y * sy);
            const int x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            // Premultiply while averaging so transparent edges do not darken.
            float acc[4] = {0, 0, 0, 0};
            int n = 0;
            for (int yy = y0; yy < std::min(y1, src.height); ++yy) {
                for (int xx = x0; xx < std::min(x1, src.width); ++xx) {
                    const std::uint8_t* p = &src.pixels[(static_cast<std::size_t>(yy) * src.width + xx) * 4];
                    const float a = p[3] / 255.0f;
                    acc[0] += p[0] * a;
                    acc[1] += p[1] * a;
                    acc[2] += p[2] * a;
                    acc[3] += p[3];
                    ++n;
                }
            }
            std::uint8_t* d = &out[(static_cast<std::size_t>(y) * size + x) * 4];
            if (n == 0 || acc[3] == 0) continue;
            const float alpha = acc[3] / n;
            const float inv = 255.0f / acc[3];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(std::clamp(acc[c] * inv, 0.0f, 255.0f));
            d[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
        }
    }
    return out;
}

struct PendingGlyph {
    int rect_id;
    std::size_t emoji;
    int size;
};

void trace(TraceItem::Kind kind, std::string_view text) {
    UiContext* ctx = static_cast<UiContext*>(ImGui::GetIO().UserData);
    if (ctx == nullptr || ctx->trace == nullptr) return;
    ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    ctx->trace->items.push_back(TraceItem{kind, std::string(text), window ? window->Name : "", ImGui::GetItemRectMin(),
                                          ImGui::GetItemRectMax(), ImGui::GetColorU32(ImGuiCol_Text),
                                          ImGui::GetFontSize()});
}

}  // namespace

std::string gui_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto glyphs = emoji_glyphs();
    std::size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (static_cast<unsigned char>(text[i]) == 0xF0) {
            for (const auto& g : glyphs) {
                if (text.compare(i, 4, g.utf8) == 0) {
                    // U+E000..U+E003 in UTF-8: EE 80 80..83
                    out += '\xEE';
                    out += '\x80';
                    out += static_cast<char>(0x80 | (g.code & 0x3F));
                    i += 4;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::unique_ptr<UiContext> install_ui_context(const std::optional<FontFiles>& files) {
    auto ctx = std::make_unique<UiContext>();
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();

    const std::string regular = files ? files->regular : std::string();
    const std::string bold = files && !files->bold.empty() ? files->bold : regular;
    const std::string mono = files && !files->mono.empty() ? files->mono : regular;

    Fonts& f = ctx->fonts;
    f.body = add_font(atlas, regular, k_body_size, k_title_ranges);
    f.heading = add_font(atlas, bold, k_heading_size, k_title_ranges);
    f.strong = add_font(atlas, bold, k_body_size, k_title_ranges);
    f.mono = add_font(atlas, mono, k_mono_size, k_latin1_ranges);
    f.sleep_symbol = add_font(atlas, regular, k_sleep_symbol_size, k_blank_range);
    f.pause_notice = add_font(atlas, regular, k_pause_notice_size, k_latin1_ranges);
    f.dedication = add_font(atlas, bold, k_dedication_size, k_latin1_ranges);
    io.FontDefault = f.body;

    // Emoji pictures as glyphs of every font that may show them.
    const auto glyphs = emoji_glyphs();
    std::vector<PendingGlyph> pending;
    // Font sizes are known only after the build, so they are passed along.
    const std::pair<ImFont*, float> emoji_fonts[] = {{f.body, k_body_size},
                                                     {f.heading, k_heading_size},
                                                     {f.strong, k_body_size},
                                                     {f.sleep_symbol, k_sleep_symbol_size},
                                                     {f.pause_notice, k_pause_notice_size},
                                                     {f.dedication, k_dedication_size}};
    for (const auto& [font, font_size] : emoji_fonts) {
        const int size = static_cast<int>(std::lround(font_size));
        for (std::size_t e = 0; e < glyphs.size(); ++e) {
            const int id = atlas.AddCustomRectFontGlyph(font, glyphs[e].code, size, size, size + 1.0f,
                                                        ImVec2(0, 0));
            pending.push_back({id, e, size});
        }
    }
    atlas.Build();

    unsigned char* pixels = nullptr;
    int tex_w = 0;
    int tex_h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &tex_w, &tex_h);
    std::array<std::optional<RgbaImage>, 4> decoded;
    for (std::size_t e = 0; e < glyphs.size(); ++e) {
        auto result = decode_image(glyphs[e].png);
        if (auto* img = std::get_if<RgbaImage>(&result)) decoded[e] = std::move(*img);
    }
    for (const PendingGlyph& p : pending) {
        if (!decoded[p.emoji]) continue;  // an undecodable picture stays a blank glyph
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(p.rect_id);
        const auto scaled = resize_rgba(*decoded[p.emoji], p.size);
        for (int y = 0; y < p.size; ++y) {
            std::memcpy(pixels + ((rect->Y + y) * tex_w + rect->X) * 4, &scaled[static_cast<std::size_t>(y) * p.size * 4],
                        static_cast<std::size_t>(p.size) * 4);
        }
    }

    // Opaque floating windows: the toolkit's slightly see-through default lets
    // the table's text show through the About window.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;

    io.UserData = ctx.get();
    return ctx;
}

UiContext& ui_context() { return *static_cast<UiContext*>(ImGui::GetIO().UserData); }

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

void heading(std::string_view s) { text_in_font(ui_context().fonts.heading, s); }
void strong(std::string_view s) {
    // Strong text: the bold cut in the brightest text colour.
    ImGui::PushFont(ui_context().fonts.strong);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    text_wrapped(s);
    ImGui::PopStyleColor();
    ImGui::PopFont();
}
void monospace(std::string_view s) { text_in_font(ui_context().fonts.mono, s); }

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
    UiContext* ctx = static_cast<UiContext*>(ImGui::GetIO().UserData);
    if (ctx == nullptr || ctx->trace == nullptr) return;
    ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    ctx->trace->items.push_back(TraceItem{TraceItem::Kind::window, std::string(title), window ? window->Name : "",
                                          window ? window->Pos : ImVec2(), window ? ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y) : ImVec2(),
                                          0, 0});
}

void trace_last_item(TraceItem::Kind kind, std::string_view label) { trace(kind, label); }

}  // namespace ui
}  // namespace fok
