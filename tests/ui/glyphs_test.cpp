// Titles in any script drawn through real GUI frames: characters the
// interface font lacks get glyphs of the installed faces that have them
// (real fontconfig; Noto Color Emoji, Droid Sans Fallback and DejaVu from
// scripts/install-deps), the atlas holds exactly the characters seen, and a
// display scale rebuilds everything at its size.
#include "app/frame.h"
#include "app/tracking/tracking.h"
#include "app/widgets/status_line.h"
#include "fonts/glyph_slots.h"
#include "shell/frame_schedule.h"
#include "support/font_config.h"
#include "ui/drawn_table.h"
#include "ui/harness.h"
#include "utils/utf.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fok {
namespace {

using test::UiHarness;

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (auto c = next_code_point(s, i)) out.push_back(*c);
    return out;
}

std::string utf8(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

constexpr std::uint64_t millis(Duration d) {
    return d.secs * 1000 + d.nanos / 1'000'000;
}

// Where the atlas keeps `c` now: the one character gui_text makes of it.
char32_t drawn_code(char32_t c) {
    const auto drawn = code_points(gui_text(utf8(c)));
    return drawn.size() == 1 ? drawn[0] : 0;
}

ImFont* body() {
    return ui_context().fonts.body;
}

const ImFontGlyph* glyph(char32_t c) {
    const char32_t code = drawn_code(c);
    return code > 0xFFFF ? nullptr : body()->FindGlyphNoFallback(static_cast<ImWchar>(code));
}

// The glyph's pixels in the atlas texture, row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    int count(bool (*pred)(const std::uint8_t*)) const {
        int n = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4) n += pred(&rgba[i]) ? 1 : 0;
        return n;
    }
};

Pixels pixels_of(const ImFontGlyph& g) {
    unsigned char* tex = nullptr;
    int w = 0;
    int h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&tex, &w, &h);
    Pixels p;
    const int x0 = static_cast<int>(std::lround(g.U0 * w));
    const int y0 = static_cast<int>(std::lround(g.V0 * h));
    p.width = static_cast<int>(std::lround(g.U1 * w)) - x0;
    p.height = static_cast<int>(std::lround(g.V1 * h)) - y0;
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row = tex + (static_cast<std::size_t>(y0 + y) * w + x0) * 4;
        p.rgba.insert(p.rgba.end(), row, row + static_cast<std::size_t>(p.width) * 4);
    }
    return p;
}

bool inked(const std::uint8_t* px) {
    return px[3] > 64;
}
// Clearly coloured, not a grey: what a tinted white glyph never has.
bool colourful(const std::uint8_t* px) {
    return px[3] > 128 && std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]}) > 80;
}
bool white_or_clear(const std::uint8_t* px) {
    return px[3] == 0 || (px[0] == 255 && px[1] == 255 && px[2] == 255);
}

// The glyphs of `font` the last frame drew inside the item's rectangle, left
// to right, read from the draw lists the toolkit made: each glyph is one
// quad whose corners carry that glyph's place in the atlas. Blanks draw
// nothing and are not listed.
std::vector<char32_t> glyphs_drawn(const TraceItem& item, ImFont* font) {
    struct Found {
        float x;
        char32_t c;
    };
    std::vector<Found> found;
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return {};
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        for (int i = 0; i + 3 < v.Size; ++i) {
            const ImVec2 p = v[i].pos;
            if (p.x < item.min.x - 1 || p.x > item.max.x + 1 || p.y < item.min.y - 1 || p.y > item.max.y + 1) continue;
            for (const ImFontGlyph& g : font->Glyphs) {
                if (!g.Visible || v[i].uv.x != g.U0 || v[i].uv.y != g.V0 || v[i + 2].uv.x != g.U1 ||
                    v[i + 2].uv.y != g.V1) {
                    continue;
                }
                found.push_back({p.x, g.Codepoint});
                break;
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.x < b.x; });
    std::vector<char32_t> out;
    for (const Found& f : found) out.push_back(f.c);
    return out;
}

// The table's "Fenster" cell that shows `title`, or null.
const TraceItem* title_cell(const UiHarness& ui, std::string_view title) {
    const test::DrawnTable table(ui);
    const auto row = table.row_showing("Fenster", title);
    return row ? table.cell(*row, "Fenster") : nullptr;
}

// The probe reports `title` from now on; after one poll and two frames the
// table shows it: the first frame notes what the atlas lacks, the second
// comes after the rebuild between them.
void show(UiHarness& ui, const std::string& title) {
    ui.fakes.probe.title = title;
    ui.fakes.clock.advance(checked_add(k_poll_interval, Duration::from_millis(100)));
    ui.fakes.input.wiggle();
    ui.frame();
    ui.frame();
}

struct TitleCase {
    const char* title;
};

class TitleGlyphs : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleGlyphs, EveryCharacterHasARealGlyph) {
    UiHarness ui;
    ui.frame();
    const std::string title = GetParam().title;
    show(ui, title);
    ASSERT_NE(title_cell(ui, title), nullptr) << "the table does not show the title";

    const ImFontGlyph* fallback = body()->FallbackGlyph;
    ASSERT_NE(fallback, nullptr);
    const Pixels fallback_pixels = pixels_of(*fallback);
    const ImFontGlyph* letter_h = body()->FindGlyphNoFallback('H');
    ASSERT_NE(letter_h, nullptr);

    for (char32_t c : code_points(title)) {
        if (c < 0x80) continue;
        SCOPED_TRACE("U+" + [c] {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
            return std::string(buf);
        }());
        const char32_t code = drawn_code(c);
        ASSERT_LE(code, 0xFFFFu) << "drawn as a character the toolkit cannot hold";
        const ImFontGlyph* g = glyph(c);
        ASSERT_NE(g, nullptr) << "the atlas has no glyph";
        ASSERT_NE(g, fallback);
        const Pixels px = pixels_of(*g);
        // An en dash at 16 px without oversampling inks one row of a few
        // pixels; a blank or a lost glyph inks none.
        EXPECT_GE(px.count(inked), 3) << "the glyph is empty";
        const bool same_as_fallback =
            px.width == fallback_pixels.width && px.height == fallback_pixels.height && px.rgba == fallback_pixels.rgba;
        EXPECT_FALSE(same_as_fallback);
        // On the line, beside the interface font's own letters: not above
        // its top, not hanging far below.
        EXPECT_GE(g->Y0, letter_h->Y0 - 4.0f);
        EXPECT_LE(g->Y1, body()->FontSize + 3.0f);
        EXPECT_GE(g->AdvanceX, 0.5f * (g->X1 - g->X0));
        if (is_emoji(c)) {
            EXPECT_TRUE(g->Colored) << "the text colour would tint the emoji";
            EXPECT_GE(px.count(colourful), 10) << "no colour in the emoji";
        } else {
            EXPECT_FALSE(g->Colored);
            EXPECT_EQ(px.count(white_or_clear), px.width * px.height)
                << "a text glyph must be white, tinted when drawn";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, TitleGlyphs,
                         ::testing::Values(TitleCase{"Beta 😀 Tabelle"}, TitleCase{"中文标题"},
                                           TitleCase{"日本語のタイトル"}, TitleCase{"★ Favoriten"},
                                           TitleCase{"שלום – Ελληνικά"}),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return std::to_string(info.index); });

// A title the tracking takes while nobody sees the window (covered by
// others, or minimised), and a note the status line took meanwhile, are
// drawn with their own glyphs in the very first frame once the window
// shows, not as the fallback glyph until the frame after.
TEST(Glyphs, ATitleTakenUnseenHasItsGlyphsInTheFirstFrameShown) {
    enum class Unseen { covered, minimised };
    for (const Unseen way : {Unseen::covered, Unseen::minimised}) {
        SCOPED_TRACE(way == Unseen::covered ? "covered" : "minimised");
        UiHarness ui;
        // A status line that shows from the start, so the top bar has its
        // room when the note comes after it.
        ui.app->start_note = "Erste Notiz";
        FrameSchedule schedule;
        std::uint64_t now = 0;
        bool covered = false;
        // A wake of the shell's loop when the schedule says it is due.
        const auto wake = [&] {
            const auto wait = static_cast<std::uint64_t>(schedule.wait_ms(now));
            ui.fakes.clock.advance_ms(wait);
            now += wait;
            ui.fakes.input.wiggle();
            return ui.wake(schedule, now, covered);
        };
        for (int i = 0; i < 5; ++i) wake();  // the first frames settle
        if (way == Unseen::covered) {
            covered = true;
        } else {
            schedule.on_event(FrameEvent::hidden);
        }
        const std::string title = "中文标题 ★ Ελληνικά";
        ui.fakes.probe.title = title;
        const std::string note = "Hinweis: 日本語のタイトル";
        ui.fakes.probe.note = note;
        // Until the note follows the first one on the line, and a wake more.
        const auto status_ms = static_cast<std::uint64_t>(k_status_seconds * 1000);
        const std::uint64_t unseen_until = now + status_ms + 2 * millis(k_longest_frame_gap);
        int frames = 0;
        while (ui.app->status_message != note && now <= unseen_until) frames += wake() ? 1 : 0;
        frames += wake() ? 1 : 0;
        ASSERT_EQ(frames, 0) << "frames ran for a window nobody sees";
        ASSERT_EQ(ui.app->current_title, title) << "the steps did not take the title";
        ASSERT_EQ(ui.app->status_message, note) << "the status line did not take the note";

        if (way == Unseen::covered) {
            covered = false;
        } else {
            schedule.on_event(FrameEvent::shown);
        }
        ASSERT_TRUE(wake()) << "no frame once the window shows";
        for (const std::string& text : {title, note}) {
            SCOPED_TRACE(text);
            const TraceItem* item = ui.find(text);
            ASSERT_NE(item, nullptr) << "the first frame does not draw it";
            std::vector<char32_t> expected;
            for (char32_t c : code_points(text)) {
                if (c != ' ') expected.push_back(drawn_code(c));
            }
            const std::vector<char32_t> drawn = glyphs_drawn(*item, body());
            EXPECT_EQ(std::count(drawn.begin(), drawn.end(), body()->FallbackGlyph->Codepoint), 0)
                << "drawn with the fallback glyph";
            EXPECT_EQ(drawn, expected);
        }
        ui.leave_schedule();
    }
}

TEST(Glyphs, AboveSixteenBitsTheyAreReplacedUntilTheAtlasHasThem) {
    UiHarness ui;
    ui.frame();
    EXPECT_EQ(gui_text("😀"), utf8(0xFFFD)) << "no glyph yet";
    show(ui, "Beta 😀 Tabelle");
    const char32_t code = drawn_code(U'😀');
    EXPECT_GE(code, 0xE004u) << "our own pictures keep U+E000..U+E003";
    EXPECT_LE(code, 0xF8FFu);
    // Our pictures keep their fixed places.
    EXPECT_EQ(drawn_code(U'🎉'), 0xE002u);
    // The selector that asks for the emoji look draws nothing of its own.
    EXPECT_EQ(code_points(gui_text("😀\xEF\xB8\x8F")), std::vector<char32_t>{code});
}

// Powerline and Nerd Font symbols in terminal titles sit in the private-use
// area, where our own pictures are kept; no font here has U+E000 or
// U+E001. The row must show U+FFFD for them, our pictures only for our
// emoji.
TEST(Glyphs, PrivateUseCharactersNoFontHasDrawAsReplacementNotAsOurPictures) {
    UiHarness ui;
    ui.frame();
    const std::string title = "PUA \xEE\x80\x81 \xEE\x80\x80 Ende";
    show(ui, title);
    for (int i = 0; i < 3; ++i) ui.frame();
    const TraceItem* row = title_cell(ui, title);
    ASSERT_NE(row, nullptr) << "the table does not show the title";
    ASSERT_NE(body()->FindGlyphNoFallback(0xFFFD), nullptr) << "the interface font has U+FFFD";
    EXPECT_EQ(glyphs_drawn(*row, body()), (std::vector<char32_t>{'P', 'U', 'A', 0xFFFD, 0xFFFD, 'E', 'n', 'd', 'e'}));
    EXPECT_EQ(ui_context().atlas->fallback_glyphs(), 0u) << "no face was found for them";

    // Our emoji, drawn beside them in the same table, are still our pictures.
    const std::string ours = "Pause 😴 💤";
    show(ui, ours);
    ui.frame();
    const TraceItem* our_row = title_cell(ui, ours);
    ASSERT_NE(our_row, nullptr);
    const std::vector<char32_t> pictures{
        'P', 'a', 'u', 's', 'e', GlyphSlots::k_own_pictures[0].code, GlyphSlots::k_own_pictures[1].code};
    EXPECT_EQ(glyphs_drawn(*our_row, body()), pictures);
    const TraceItem* again = title_cell(ui, title);
    ASSERT_NE(again, nullptr) << "the first title has its row still";
    EXPECT_EQ(glyphs_drawn(*again, body()), (std::vector<char32_t>{'P', 'U', 'A', 0xFFFD, 0xFFFD, 'E', 'n', 'd', 'e'}));
}

TEST(Glyphs, TheAtlasHoldsExactlyTheCharactersSeen) {
    UiHarness ui;
    ui.frame();
    const int body_glyphs_before = body()->Glyphs.Size;
    // Runs of ideographs, kana and emoji, each title with fresh ones and
    // some already seen.
    std::set<char32_t> seen;
    for (int t = 0; t < 40; ++t) {
        std::string title = "Fenster " + std::to_string(t) + " ";
        const char32_t fresh[] = {static_cast<char32_t>(0x4E00 + 3 * t), static_cast<char32_t>(0x4E01 + 3 * t),
                                  static_cast<char32_t>(0x30A2 + t % 40), static_cast<char32_t>(0x1F600 + t % 30),
                                  static_cast<char32_t>(0x4E00 + t / 2)};
        for (char32_t c : fresh) {
            title += utf8(c);
            seen.insert(c);
        }
        show(ui, title);
    }
    const auto fallback_count = static_cast<int>(seen.size());
    EXPECT_EQ(ui_context().atlas->fallback_glyphs(), seen.size());
    EXPECT_EQ(body()->Glyphs.Size, body_glyphs_before + fallback_count) << "the body font holds other glyphs too";
    EXPECT_EQ(ui_context().atlas->lookups(), seen.size()) << "a character was looked up twice";
    for (char32_t c : seen) EXPECT_NE(glyph(c), nullptr);
    // Characters never drawn are not in the atlas.
    EXPECT_EQ(body()->FindGlyphNoFallback(0x9F8D), nullptr);  // 龍
}

TEST(Glyphs, CharactersNoFaceHasAreLookedUpOnce) {
    UiHarness ui;
    ui.frame();
    const int rebuilds = ui.atlas_rebuilds;
    // Plane 16 private use and an unassigned Greek code point: no font here
    // has them.
    const std::string title = "Nichts \xF4\x8F\xBF\xBD \xCD\xB8";
    show(ui, title);
    for (int i = 0; i < 5; ++i) ui.frame();
    EXPECT_EQ(ui_context().atlas->lookups(), 2u);
    EXPECT_EQ(ui.atlas_rebuilds, rebuilds) << "nothing new to draw: no rebuild";
    EXPECT_EQ(gui_text(title), "Nichts \xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_FALSE(font_atlas_wants_update());
}

TEST(Glyphs, WithoutAnyFontNothingBreaks) {
    test::FontConfigWith no_fonts({});
    UiHarness ui;
    ui.frame();
    show(ui, "中文 😀 ★");
    ASSERT_NE(title_cell(ui, "中文 😀 ★"), nullptr);
    EXPECT_EQ(ui_context().atlas->fallback_glyphs(), 0u);
    EXPECT_EQ(body()->FindGlyphNoFallback(0x4E2D), nullptr) << "the fallback glyph stays";
    EXPECT_EQ(gui_text("😀"), utf8(0xFFFD));
    EXPECT_EQ(ui.atlas_rebuilds, 0);
}

// The context is bound to the GUI context it was made in, and only while it
// lives: a nested GUI context has its own, the outer one gets its own back,
// and text drawn after the context went is left as it is.
TEST(Glyphs, EachGuiContextHasItsOwnUiContextWhileItLives) {
    UiHarness outer;
    const UiContext* outer_context = &ui_context();
    {
        UiHarness inner;
        EXPECT_NE(&ui_context(), outer_context);
        EXPECT_EQ(ui_context().fonts.body, ImGui::GetIO().FontDefault);
    }
    EXPECT_EQ(&ui_context(), outer_context);
    EXPECT_EQ(ui_context().fonts.body, ImGui::GetIO().FontDefault);

    ImGuiContext* outer_gui = ImGui::GetCurrentContext();
    ImGuiContext* gui = ImGui::CreateContext();
    ImGui::SetCurrentContext(gui);
    {
        UiContext ui(find_system_fonts());
        EXPECT_EQ(&ui_context(), &ui);
        EXPECT_EQ(gui_text("😴"), utf8(0xE000)) << "our picture";
    }
    EXPECT_EQ(ImGui::GetIO().UserData, nullptr);
    EXPECT_EQ(gui_text("😴"), "😴") << "no context: the text as it is";
    EXPECT_FALSE(font_atlas_wants_update());
    EXPECT_FLOAT_EQ(ui_scale(), 1.0f);
    ImGui::DestroyContext(gui);
    ImGui::SetCurrentContext(outer_gui);
    EXPECT_EQ(&ui_context(), outer_context);
}

TEST(Glyphs, ScaleTwoDoublesGlyphsAndStyle) {
    UiHarness ui;
    ui.frame();
    show(ui, "Hallo 中 😀");
    struct Sizes {
        float font;
        float latin;
        float han;
        float emoji;
        float han_advance;
        ImVec2 frame_padding;
        ImVec2 item_spacing;
        ImVec2 window_padding;
        float scrollbar;
    };
    const auto measure = [] {
        const auto height = [](char32_t c) {
            const ImFontGlyph* g = glyph(c);
            return g ? g->Y1 - g->Y0 : 0.0f;
        };
        const ImGuiStyle& style = ImGui::GetStyle();
        return Sizes{body()->FontSize,
                     height('H'),
                     height(U'中'),
                     height(U'😀'),
                     glyph(U'中') ? glyph(U'中')->AdvanceX : 0.0f,
                     style.FramePadding,
                     style.ItemSpacing,
                     style.WindowPadding,
                     style.ScrollbarSize};
    };
    const Sizes one = measure();
    ASSERT_GT(one.han, 5.0f);
    ASSERT_GT(one.emoji, 5.0f);

    set_ui_scale(2.0f);
    EXPECT_TRUE(font_atlas_wants_update());
    ui.frame();
    const Sizes two = measure();
    EXPECT_FLOAT_EQ(two.font, 2 * one.font);
    EXPECT_NEAR(two.latin, 2 * one.latin, 2.0f);
    EXPECT_NEAR(two.han, 2 * one.han, 2.0f);
    EXPECT_NEAR(two.emoji, 2 * one.emoji, 2.0f);
    EXPECT_NEAR(two.han_advance, 2 * one.han_advance, 1.0f);
    EXPECT_FLOAT_EQ(two.frame_padding.x, 2 * one.frame_padding.x);
    EXPECT_FLOAT_EQ(two.frame_padding.y, 2 * one.frame_padding.y);
    EXPECT_FLOAT_EQ(two.item_spacing.x, 2 * one.item_spacing.x);
    EXPECT_FLOAT_EQ(two.window_padding.y, 2 * one.window_padding.y);
    EXPECT_FLOAT_EQ(two.scrollbar, 2 * one.scrollbar);
    const test::DrawnTable table(ui);
    const auto at = table.row_showing("Fenster", "Hallo 中 😀");
    ASSERT_TRUE(at) << "the table does not show the title";
    const TraceItem* row = table.cell(*at, "Fenster");
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(row->max.y - row->min.y, 2 * one.font, 1.0f);
    // The program's own pixel sizes grow too: the time still fits its column.
    const TraceItem* time = table.cell(*at, "Zeit");
    ASSERT_NE(time, nullptr);
    const TraceItem* next = table.header_after("Zeit");
    EXPECT_LE(time->max.x, next ? next->min.x : ImGui::GetIO().DisplaySize.x)
        << time->text << " runs out of its column";
    // The target field still shows all of "00:00".
    const TraceItem* target = ui.find("Soll-Zeit");
    ASSERT_NE(target, nullptr);
    const std::string shown = gui_text(ui.app->target_input);
    EXPECT_GE(target->max.x - target->min.x,
              ImGui::CalcTextSize(shown.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x)
        << "the target field cuts its text";

    // Back to 1: the sizes of the start, not halves of doubled ones.
    set_ui_scale(1.0f);
    ui.frame();
    const Sizes again = measure();
    EXPECT_FLOAT_EQ(again.font, one.font);
    EXPECT_FLOAT_EQ(again.han, one.han);
    EXPECT_FLOAT_EQ(again.frame_padding.y, one.frame_padding.y);
    EXPECT_FLOAT_EQ(again.window_padding.x, one.window_padding.x);
}

}  // namespace
}  // namespace fok
