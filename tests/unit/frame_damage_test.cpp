// Where two real toolkit frames differ, as the presenter is told: each case
// builds two frames with Dear ImGui (the default font, no GPU: nothing is
// drawn, only the draw data is made) and checks the damage against where the
// changed widget was laid out.
#include "shell/frame_damage.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace fok {
namespace {

const ImVec2 k_display(800, 600);

// What a frame's body laid out where the test looks: the rectangle of the
// widget the case changes, in display pixels.
struct Laid {
    ImVec2 min;
    ImVec2 max;
};

// One program-like frame: a window over the whole display with a heading, a
// total, a table of rows in a scrolling child and a button.
struct Screen {
    int seconds = 5;
    int rows = 10;
    float scroll = 0;
    bool hover_button = false;
    ImVec2 size = k_display;
    float scale = 1.0f;
    int scattered = 0;     // text lines spread over the screen that change
    float clip_width = 0;  // a long line cut at this width; 0: none
};

class ToolkitFrames {
public:
    ToolkitFrames() {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    }
    ~ToolkitFrames() { ImGui::DestroyContext(context_); }

    // Builds `screen` (twice: the toolkit settles hover and scrolling a
    // frame late) and returns its change against the frame before.
    FrameChange show(const Screen& screen) {
        build(screen);
        build(screen);
        return damage.change_to(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
    }

    FrameDamage damage;
    Laid total;    // the total's text
    Laid last;     // the table's last row
    Laid child;    // the table's scrolling area
    Laid button;   // the button
    Laid clipped;  // the long line, uncut

private:
    void build(const Screen& screen) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = screen.size;
        io.DisplayFramebufferScale = ImVec2(screen.scale, screen.scale);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(screen.size);
        ImGui::Begin("Fokulator", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::TextUnformatted("Aktive Fenster-Zeiten");
        char text[64];
        std::snprintf(text, sizeof text, "Gesamtzeit: 00:00:%02d", screen.seconds);
        ImGui::TextUnformatted(text);
        total = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ImGui::BeginChild("table", ImVec2(0, 300), true);
        for (int row = 0; row < screen.rows; ++row) {
            std::snprintf(text, sizeof text, "Fenster %02d: 00:01:%02d", row, row);
            ImGui::TextUnformatted(text);
            last = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        }
        ImGui::SetScrollY(screen.scroll);
        child = {ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                                               ImGui::GetWindowPos().y + ImGui::GetWindowSize().y)};
        ImGui::EndChild();
        const ImVec2 button_at = ImGui::GetCursorScreenPos();
        io.MousePos = screen.hover_button ? ImVec2(button_at.x + 10, button_at.y + 8) : ImVec2(-FLT_MAX, -FLT_MAX);
        ImGui::Button("Speichern");
        button = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        for (int line = 0; line < screen.scattered; ++line) {
            ImGui::SetCursorScreenPos(
                ImVec2(20.0f + static_cast<float>(line % 4) * 190.0f, 400.0f + static_cast<float>(line / 4) * 48.0f));
            std::snprintf(text, sizeof text, "Zeile %d: %d", line, screen.seconds);
            ImGui::TextUnformatted(text);
        }
        if (screen.clip_width > 0) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            ImGui::PushClipRect(at, ImVec2(at.x + screen.clip_width, at.y + 100), true);
            ImGui::TextUnformatted("Ein langer Fenstertitel, den der Rand der Spalte abschneidet");
            clipped = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
            ImGui::PopClipRect();
        }
        ImGui::End();
        ImGui::Render();
    }

    ImGuiContext* context_ = nullptr;
};

long area(const std::vector<ScreenRect>& rects) {
    long sum = 0;
    for (const ScreenRect& r : rects) sum += static_cast<long>(r.width) * r.height;
    return sum;
}

// The part of the total that changes from one second to the next: its
// last digit.
Laid last_digit(const Laid& text) {
    const float digit = ImGui::CalcTextSize("0").x;
    return {ImVec2(text.max.x - digit, text.min.y), text.max};
}

// True when the rectangles together cover every pixel of `laid`.
bool covers(const std::vector<ScreenRect>& rects, const Laid& laid) {
    for (int y = static_cast<int>(laid.min.y); y < static_cast<int>(laid.max.y); ++y) {
        for (int x = static_cast<int>(laid.min.x); x < static_cast<int>(laid.max.x); ++x) {
            const bool inside = std::any_of(rects.begin(), rects.end(), [&](const ScreenRect& r) {
                return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            });
            if (!inside) return false;
        }
    }
    return true;
}

// Every damaged pixel lies within `laid`, grown by one tile on each side.
bool within(const std::vector<ScreenRect>& rects, const Laid& laid) {
    const float t = FrameDamage::k_tile_px;
    return std::all_of(rects.begin(), rects.end(), [&](const ScreenRect& r) {
        return r.x >= laid.min.x - t && r.y >= laid.min.y - t && r.x + r.width <= laid.max.x + t &&
               r.y + r.height <= laid.max.y + t;
    });
}

TEST(FrameDamage, TheFirstFrameIsWhole) {
    ToolkitFrames frames;
    EXPECT_TRUE(frames.show(Screen{}).whole);
}

// Each case: the frame before, the frame after, and what the damage must be.
struct Case {
    const char* name;
    Screen before;
    Screen after;
    bool whole;                                   // the whole window
    std::function<Laid(ToolkitFrames&)> changed;  // else: what must be covered
    std::function<Laid(ToolkitFrames&)> near;     // and what the damage stays near
};

TEST(FrameDamage, TellsOnlyWhatChanged) {
    const auto total = [](ToolkitFrames& f) { return f.total; };
    const auto digit = [](ToolkitFrames& f) { return last_digit(f.total); };
    const auto last = [](ToolkitFrames& f) { return f.last; };
    const auto child = [](ToolkitFrames& f) { return f.child; };
    const auto text_line = [](ToolkitFrames& f) {
        // a line's text, scrolled by the change
        return Laid{ImVec2(f.child.min.x + 16, f.child.min.y + 16), ImVec2(f.child.min.x + 40, f.child.min.y + 24)};
    };
    const auto button = [](ToolkitFrames& f) { return f.button; };
    Screen later;
    later.seconds = 6;
    Screen more_rows;
    more_rows.rows = 11;
    Screen scrolled;
    scrolled.rows = 40;
    scrolled.scroll = 50;
    Screen long_table;
    long_table.rows = 40;
    Screen hovered;
    hovered.hover_button = true;
    Screen wider;
    wider.size = ImVec2(k_display.x + 100, k_display.y);
    Screen doubled;
    doubled.scale = 2.0f;
    const Case cases[] = {
        {"a digit of the total", Screen{}, later, false, digit, total},
        {"a row added", Screen{}, more_rows, false, last, last},
        {"the table scrolled", long_table, scrolled, false, text_line, child},
        {"the pointer over the button", Screen{}, hovered, false, button, button},
        {"the pointer leaves the button", hovered, Screen{}, false, button, button},
        {"a resize", Screen{}, wider, true, nullptr, nullptr},
        {"another framebuffer scale", Screen{}, doubled, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolkitFrames frames;
        frames.show(c.before);
        const FrameChange change = frames.show(c.after);
        EXPECT_EQ(change.whole, c.whole);
        if (c.whole) continue;
        ASSERT_FALSE(change.rects.empty());
        EXPECT_TRUE(covers(change.rects, c.changed(frames)));
        EXPECT_TRUE(within(change.rects, c.near(frames)));
        EXPECT_LE(change.rects.size(), FrameDamage::k_max_rects);
        EXPECT_LT(area(change.rects), static_cast<long>(k_display.x * k_display.y) / 4);
    }
}

// A column narrowed by a few pixels over text that stays where it was: the
// text's triangles are the same, only the edge that cuts them moved, within
// one tile.
TEST(FrameDamage, AClipEdgeMovedOverTheSameTextIsTold) {
    Screen wide;
    wide.clip_width = 200;
    Screen narrow;
    narrow.clip_width = 195;
    ToolkitFrames frames;
    frames.show(wide);
    const FrameChange change = frames.show(narrow);
    ASSERT_FALSE(change.whole);
    const Laid strip{ImVec2(frames.clipped.min.x + narrow.clip_width, frames.clipped.min.y),
                     ImVec2(frames.clipped.min.x + wide.clip_width, frames.clipped.max.y)};
    ASSERT_GT(frames.clipped.max.x, strip.max.x) << "the line is longer than either cut";
    EXPECT_TRUE(covers(change.rects, strip));
    EXPECT_LT(area(change.rects), static_cast<long>(k_display.x * k_display.y) / 4);
}

TEST(FrameDamage, TheSameFrameAgainDamagesNothing) {
    ToolkitFrames frames;
    frames.show(Screen{});
    const FrameChange change = frames.show(Screen{});
    EXPECT_FALSE(change.whole);
    EXPECT_TRUE(change.rects.empty());
}

// A changed digit is a few tiles: what a once-a-second frame tells.
TEST(FrameDamage, ADigitIsAFewTiles) {
    ToolkitFrames frames;
    frames.show(Screen{});
    Screen later;
    later.seconds = 6;
    const FrameChange change = frames.show(later);
    ASSERT_FALSE(change.whole);
    const long tile = FrameDamage::k_tile_px * FrameDamage::k_tile_px;
    EXPECT_LE(area(change.rects), 4 * tile);
}

// On a display scaled to twice the pixels the damage is told in the
// framebuffer's pixels, not the toolkit's.
TEST(FrameDamage, RectsAreFramebufferPixels) {
    ToolkitFrames frames;
    Screen before;
    before.scale = 2.0f;
    Screen after = before;
    after.seconds = 6;
    frames.show(before);
    const FrameChange change = frames.show(after);
    ASSERT_FALSE(change.whole);
    const auto in_pixels = [](const Laid& laid) {
        return Laid{ImVec2(laid.min.x * 2, laid.min.y * 2), ImVec2(laid.max.x * 2, laid.max.y * 2)};
    };
    EXPECT_TRUE(covers(change.rects, in_pixels(last_digit(frames.total))));
    EXPECT_TRUE(within(change.rects, in_pixels(frames.total)));
}

TEST(FrameDamage, WholeAfterTheAtlasOrThePixelsChanged) {
    ToolkitFrames frames;
    frames.show(Screen{});
    frames.damage.forget();
    EXPECT_TRUE(frames.show(Screen{}).whole) << "pixels dropped";

    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(2)));
    EXPECT_TRUE(frames.show(Screen{}).whole) << "another atlas texture";
    EXPECT_FALSE(frames.show(Screen{}).whole) << "the same atlas again";

    // A rebuild that adds glyphs keeps the texture's name but not its pixels.
    ImFontConfig config;
    config.MergeMode = true;
    static const ImWchar more[] = {0x0100, 0x017f, 0};
    config.GlyphRanges = more;
    atlas.AddFontDefault(&config);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    EXPECT_TRUE(frames.show(Screen{}).whole) << "a rebuilt atlas";
}

// Changes in more places than the system is told separately become the
// one rectangle around them.
TEST(FrameDamage, ManyPlacesBecomeOneRect) {
    ToolkitFrames frames;
    Screen before;
    before.scattered = 2 * static_cast<int>(FrameDamage::k_max_rects);
    Screen after = before;
    after.seconds = 6;
    frames.show(before);
    const FrameChange change = frames.show(after);
    ASSERT_FALSE(change.whole);
    ASSERT_EQ(change.rects.size(), 1u);
    EXPECT_TRUE(covers(change.rects, last_digit(frames.total)));
}

}  // namespace
}  // namespace fok
