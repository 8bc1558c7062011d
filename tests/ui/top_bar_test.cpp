// The top bar through real GUI frames: the click bursts behind "Einstellungen"
// and "?", the status line and its expiry, and the settings window's sliders.
#include "ui/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace fok {
namespace {

using namespace test;

// A click on "Einstellungen" at `when`. The settings window is closed before
// so that each click is seen to open it.
void click_settings_at(UiHarness& ui, Instant when) {
    ui.fakes.clock.t = when;
    ui.app->show_settings = false;
    ui.click("Einstellungen");
    EXPECT_TRUE(ui.app->show_settings);
    EXPECT_TRUE(ui.window_open("Einstellungen"));
}

void click_about_at(UiHarness& ui, Instant when) {
    ui.fakes.clock.t = when;
    ui.app->show_about = false;
    ui.click("?");
    EXPECT_TRUE(ui.app->show_about);
    EXPECT_TRUE(ui.window_open("Über"));
}

// ---------------------------------------------------------------- bursts

TEST(SettingsBurst, TenthClickAtTheWindowEdge) {
    struct Case {
        const char* name;
        Duration tenth;
        bool fires;
    };
    const Case cases[] = {
        {"exactly 5 s", Duration::from_secs(5), true},
        {"5 s + 1 ns", checked_add(Duration::from_secs(5), Duration::from_nanos(1)), false},
        {"5.1 s", secs(5.1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui;
        ui.frame();
        const Instant t0 = ui.fakes.clock.t;
        for (int i = 0; i < 9; ++i) click_settings_at(ui, t0 + secs(0.5 * i));
        EXPECT_EQ(ui.app->settings_click_count, 9u);
        EXPECT_FALSE(ui.app->surprise_shown_at);

        const Instant tenth = t0 + c.tenth;
        click_settings_at(ui, tenth);
        if (c.fires) {
            EXPECT_EQ(ui.app->surprise_shown_at, tenth);
            ASSERT_EQ(ui.fakes.textures.uploads.size(), 1u);
            EXPECT_EQ(ui.fakes.textures.uploads[0].name, "sexy_image");
            EXPECT_EQ(ui.fakes.textures.uploads[0].width, 735);
            EXPECT_EQ(ui.fakes.textures.uploads[0].height, 503);
            EXPECT_EQ(ui.fakes.textures.live, 1);
            ASSERT_TRUE(ui.app->surprise_texture);
            EXPECT_EQ(ui.app->surprise_texture->name(), "sexy_image");
            EXPECT_EQ(ui.app->settings_click_count, 0u);
            EXPECT_FALSE(ui.app->click_window_start);
            EXPECT_TRUE(ui.window_open(k_surprise));
            EXPECT_TRUE(ui.window_open("Einstellungen"));
        } else {
            EXPECT_FALSE(ui.app->surprise_shown_at);
            EXPECT_TRUE(ui.fakes.textures.uploads.empty());
            EXPECT_FALSE(ui.window_open(k_surprise));
            // The late click is click 1 of a new window starting with it.
            EXPECT_EQ(ui.app->settings_click_count, 1u);
            EXPECT_EQ(ui.app->click_window_start, tenth);
            for (int i = 1; i <= 8; ++i) click_settings_at(ui, tenth + secs(0.5 * i));
            EXPECT_FALSE(ui.app->surprise_shown_at);
            const Instant last = tenth + Duration::from_secs(5);
            click_settings_at(ui, last);
            EXPECT_EQ(ui.app->surprise_shown_at, last);
            EXPECT_EQ(ui.fakes.textures.uploads.size(), 1u);
        }
    }
}

TEST(SettingsBurst, NextClickAfterFiringStartsANewCount) {
    UiHarness ui;
    ui.frame();
    const Instant t0 = ui.fakes.clock.t;
    for (int i = 0; i < 10; ++i) click_settings_at(ui, t0 + secs(0.1 * i));
    const Instant fired = t0 + secs(0.9);
    ASSERT_EQ(ui.app->surprise_shown_at, fired);

    // Still within 5 s of the first click: a count that was not reset would
    // fire again right here.
    click_settings_at(ui, t0 + Duration::from_secs(1));
    EXPECT_EQ(ui.app->surprise_shown_at, fired);
    EXPECT_EQ(ui.app->settings_click_count, 1u);
    EXPECT_EQ(ui.app->click_window_start, t0 + Duration::from_secs(1));

    for (int i = 1; i < 9; ++i) click_settings_at(ui, t0 + Duration::from_secs(1) + secs(0.1 * i));
    EXPECT_EQ(ui.app->surprise_shown_at, fired);
    EXPECT_EQ(ui.app->settings_click_count, 9u);
    const Instant refired = t0 + secs(1.9);
    click_settings_at(ui, refired);
    EXPECT_EQ(ui.app->surprise_shown_at, refired);
    // The picture was still loaded: not decoded again.
    EXPECT_EQ(ui.fakes.textures.uploads.size(), 1u);
    EXPECT_EQ(ui.fakes.textures.live, 1);
}

TEST(AboutBurst, FiveClicksWithinTwoSeconds) {
    struct Case {
        const char* name;
        std::vector<double> offsets;  // seconds after the first click
        bool fires;
        std::uint32_t count_after;
    };
    const Case cases[] = {
        {"four clicks", {0, 0.5, 1.0, 2.0}, false, 4},
        {"fifth at exactly 2 s", {0, 0.5, 1.0, 1.5, 2.0}, true, 0},
        {"fifth at 2 s + 1 ns", {0, 0.5, 1.0, 1.5, 2.000000001}, false, 1},
        {"fifth at 2.1 s", {0, 0.5, 1.0, 1.5, 2.1}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui;
        ui.frame();
        const Instant t0 = ui.fakes.clock.t;
        for (double offset : c.offsets) click_about_at(ui, t0 + secs(offset));
        const Instant last = t0 + secs(c.offsets.back());
        EXPECT_EQ(ui.app->about_click_count, c.count_after);
        if (c.fires) {
            EXPECT_EQ(ui.app->dedication_shown_at, last);
            EXPECT_FALSE(ui.app->about_click_window_start);
            EXPECT_TRUE(ui.window_open(k_dedication));
        } else {
            EXPECT_FALSE(ui.app->dedication_shown_at);
            EXPECT_FALSE(ui.window_open(k_dedication));
            EXPECT_EQ(ui.app->about_click_window_start, c.count_after == 1 ? last : t0);
        }
        // Neither burst touches the other.
        EXPECT_FALSE(ui.app->surprise_shown_at);
        EXPECT_EQ(ui.app->settings_click_count, 0u);
    }
}

TEST(AboutBurst, NextClickAfterFiringStartsANewCount) {
    UiHarness ui;
    ui.frame();
    const Instant t0 = ui.fakes.clock.t;
    for (int i = 0; i < 5; ++i) click_about_at(ui, t0 + secs(0.1 * i));
    const Instant fired = t0 + secs(0.4);
    ASSERT_EQ(ui.app->dedication_shown_at, fired);
    click_about_at(ui, t0 + secs(0.5));
    EXPECT_EQ(ui.app->dedication_shown_at, fired);
    EXPECT_EQ(ui.app->about_click_count, 1u);
    EXPECT_EQ(ui.app->about_click_window_start, t0 + secs(0.5));
}

// ---------------------------------------------------------------- status line

TEST(StatusLine, MessagesFromTheProgramShowInTheBar) {
    UiHarness ui;
    ui.frame();
    EXPECT_FALSE(ui.app->status_message);

    // A refused target entry.
    ui.click("Soll-Zeit");
    ui.press(ImGuiKey_Enter);
    ui.frame();
    const TraceItem* line = ui.find("Die Soll-Zeit darf nicht 00:00 sein.");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
    // Below the buttons.
    EXPECT_GT(line->min.y, ui.find("Speichern")->max.y);

    // A cancelled save replaces it.
    ui.click("Speichern");
    ui.fakes.dialog->wait_for_calls(1);
    ui.fakes.dialog->answer(SaveDialogResult{SaveDialogResult::Kind::cancelled, {}});
    for (int i = 0; i < 5000 && ui.app->pending_save; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.frame(0.001);
    }
    ui.frame(0.001);
    ASSERT_TRUE(ui.app->status_message);
    EXPECT_EQ(*ui.app->status_message, "Speichern abgebrochen.");
    line = ui.find("Speichern abgebrochen.");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
    EXPECT_FALSE(ui.shows("Die Soll-Zeit darf nicht 00:00 sein."));
}

TEST(StatusLine, GoneInTheFirstFrameFiveSecondsAfterItWasSet) {
    struct Case {
        const char* name;
        std::vector<double> steps;  // GUI seconds per frame after setting
        bool shown;
    };
    const Case cases[] = {
        {"4.9 s", {4.9}, true},
        {"4.9 s in small frames", {1.0, 1.0, 1.0, 1.0, 0.5, 0.4}, true},
        {"exactly 5.0 s", {5.0}, false},
        {"4.9 s then 0.1 s", {4.9, 0.1}, false},
        {"long after", {60.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness ui;
        ui.frame();
        set_status(*ui.app, "Hallo", ui);
        const double set_at = ui.time();
        ASSERT_EQ(ui.app->status_time, set_at);
        for (double step : c.steps) ui.frame(step);
        EXPECT_EQ(ui.shows("Hallo"), c.shown);
        EXPECT_EQ(ui.app->status_message.has_value(), c.shown);
        EXPECT_EQ(ui.app->status_time.has_value(), c.shown);
    }
}

TEST(StatusLine, ExpiryAsksForARepaint) {
    UiHarness ui;
    ui.frame();
    set_status(*ui.app, "Hallo", ui);
    ui.frame(4.0);
    const int before = ui.repaints;
    ui.frame(1.0);
    EXPECT_FALSE(ui.app->status_message);
    EXPECT_GT(ui.repaints, before);
}

TEST(StatusLine, NewMessageRestartsTheFiveSeconds) {
    UiHarness ui;
    ui.frame();
    set_status(*ui.app, "Erste", ui);
    ui.frame(3.0);
    EXPECT_TRUE(ui.shows("Erste"));
    set_status(*ui.app, "Zweite", ui);
    ui.frame(2.5);  // 5.5 s after the first message
    EXPECT_FALSE(ui.shows("Erste"));
    EXPECT_TRUE(ui.shows("Zweite"));
    ui.frame(2.4);  // 4.9 s after the second
    EXPECT_TRUE(ui.shows("Zweite"));
    ui.frame(0.1);
    EXPECT_FALSE(ui.shows("Zweite"));
    EXPECT_FALSE(ui.app->status_message);
}

// ---------------------------------------------------------------- settings

class Settings : public ::testing::Test {
protected:
    UiHarness ui;

    void SetUp() override {
        ui.frame();
        ui.click("Einstellungen");
        ASSERT_TRUE(ui.window_open("Einstellungen"));
        ui.frame();  // the window has its size now
    }

    const TraceItem& slider(std::string_view name) {
        const TraceItem* item = find_in(ui, "Einstellungen", name);
        EXPECT_NE(item, nullptr) << name;
        static const TraceItem none{};
        return item ? *item : none;
    }

    // Press on the slider at `from`, move to `to`, release.
    void drag(ImVec2 from, ImVec2 to) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = from;
        ui.frame();
        io.MouseDown[0] = true;
        ui.frame();
        io.MousePos = ImVec2((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f);
        ui.frame();
        io.MousePos = to;
        ui.frame();
        io.MouseDown[0] = false;
        ui.frame();
    }

    // Ctrl+click turns the slider into a text field; type, then Enter.
    void type_into(std::string_view name, std::string_view text) {
        ui.frame();
        const ImVec2 at = centre(slider(name));
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        ui.click_at(at);
        io.KeyCtrl = false;
        ui.type(text);
        ui.press(ImGuiKey_Enter);
    }
};

TEST_F(Settings, LabelsAndSlidersInTwoRows) {
    const TraceItem* rows_label = find_in(ui, "Einstellungen", "Max. Zeilen: ");
    const TraceItem* limit_label = find_in(ui, "Einstellungen", "Inaktivitätsgrenze (Sekunden): ");
    ASSERT_NE(rows_label, nullptr);
    ASSERT_NE(limit_label, nullptr);
    const TraceItem& rows = slider("Max. Zeilen");
    const TraceItem& limit = slider("Inaktivitätsgrenze");
    // Each label sits left of its slider on the same row; the rows are stacked.
    EXPECT_LE(rows_label->max.x, rows.min.x);
    EXPECT_LT(rows.min.y, rows_label->max.y);
    EXPECT_GT(rows.max.y, rows_label->min.y);
    EXPECT_LE(limit_label->max.x, limit.min.x);
    EXPECT_LT(limit.min.y, limit_label->max.y);
    EXPECT_GT(limit.max.y, limit_label->min.y);
    EXPECT_GE(limit.min.y, rows.max.y);
    // Both sliders fit in the window as it first opens, so neither is cut
    // off at its right edge.
    const TraceItem* window = nullptr;
    for (const auto& item : ui.drawn().items) {
        if (item.kind == TraceItem::Kind::window && item.text == "Einstellungen") window = &item;
    }
    ASSERT_NE(window, nullptr);
    for (const TraceItem* item : {&rows, &limit, rows_label, limit_label}) {
        EXPECT_GE(item->min.x, window->min.x) << item->text;
        EXPECT_LE(item->max.x, window->max.x) << item->text;
        EXPECT_LE(item->max.y, window->max.y) << item->text;
    }
}

TEST_F(Settings, ValuesHeldInRangeEveryFrameTheWindowIsOpen) {
    struct Case {
        const char* name;
        Duration limit;
        std::uint64_t rows;
        std::uint64_t want_limit;
        std::uint64_t want_rows;
    };
    const Case cases[] = {
        {"defaults", Duration::from_secs(60), 15, 60, 15},
        {"below", Duration::from_secs(5), 0, 10, 5},
        {"just below", Duration{9, 999'999'999}, 4, 10, 5},
        {"lowest", Duration::from_secs(10), 5, 10, 5},
        {"fraction dropped", Duration{120, 500'000'000}, 17, 120, 17},
        {"highest", Duration::from_secs(300), 50, 300, 50},
        {"above with nanos", Duration{400, 123}, 51, 300, 50},
        {"beyond 32 bits", Duration::from_secs((std::uint64_t{1} << 32) + 20), std::uint64_t{1} << 40, 300, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.app->inactivity_limit = c.limit;
        ui.app->max_rows = c.rows;
        ui.frame();
        EXPECT_EQ(ui.app->inactivity_limit, Duration::from_secs(c.want_limit));
        EXPECT_EQ(ui.app->max_rows, c.want_rows);
    }
}

TEST_F(Settings, ClosedWindowWritesNothing) {
    ui.click_close("Einstellungen");
    EXPECT_FALSE(ui.app->show_settings);
    ui.frame();
    EXPECT_FALSE(ui.window_open("Einstellungen"));
    ui.app->inactivity_limit = Duration{5, 7};
    ui.app->max_rows = 2;
    ui.frame();
    EXPECT_EQ(ui.app->inactivity_limit, (Duration{5, 7}));
    EXPECT_EQ(ui.app->max_rows, 2u);

    // "Einstellungen" opens it again, and with it the write-back.
    ui.click("Einstellungen");
    EXPECT_TRUE(ui.window_open("Einstellungen"));
    EXPECT_EQ(ui.app->inactivity_limit, Duration::from_secs(10));
    EXPECT_EQ(ui.app->max_rows, 5u);
}

TEST_F(Settings, DraggingWritesTheValueBack) {
    const TraceItem rows = slider("Max. Zeilen");
    const float y = (rows.min.y + rows.max.y) * 0.5f;
    drag(centre(rows), ImVec2(rows.max.x + 100, y));
    EXPECT_EQ(ui.app->max_rows, 50u);
    drag(centre(rows), ImVec2(rows.min.x - 100, y));
    EXPECT_EQ(ui.app->max_rows, 5u);
    // Back to the middle: about halfway between 5 and 50.
    drag(ImVec2(rows.min.x + 2, y), centre(rows));
    EXPECT_GE(ui.app->max_rows, 25u);
    EXPECT_LE(ui.app->max_rows, 30u);

    const TraceItem limit = slider("Inaktivitätsgrenze");
    const float ly = (limit.min.y + limit.max.y) * 0.5f;
    drag(centre(limit), ImVec2(limit.max.x + 100, ly));
    EXPECT_EQ(ui.app->inactivity_limit, Duration::from_secs(300));
    drag(centre(limit), ImVec2(limit.min.x - 100, ly));
    EXPECT_EQ(ui.app->inactivity_limit, Duration::from_secs(10));
    drag(ImVec2(limit.min.x + 2, ly), centre(limit));
    EXPECT_GE(ui.app->inactivity_limit.secs, 130u);
    EXPECT_LE(ui.app->inactivity_limit.secs, 180u);
    EXPECT_EQ(ui.app->inactivity_limit.nanos, 0u);
}

TEST_F(Settings, TypedValuesHeldInRange) {
    struct Case {
        const char* slider;
        const char* typed;
        std::uint64_t want;
    };
    const Case cases[] = {
        {"Max. Zeilen", "33", 33},
        {"Max. Zeilen", "99", 50},
        {"Max. Zeilen", "2", 5},
        {"Inaktivitätsgrenze", "45", 45},
        {"Inaktivitätsgrenze", "400", 300},
        {"Inaktivitätsgrenze", "3", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.slider) + " <- " + c.typed);
        type_into(c.slider, c.typed);
        ui.frame();
        if (std::string_view(c.slider) == "Max. Zeilen") {
            EXPECT_EQ(ui.app->max_rows, c.want);
        } else {
            EXPECT_EQ(ui.app->inactivity_limit, Duration::from_secs(c.want));
        }
    }
}

// ---------------------------------------------------------------- look

// Vertices of the top bar drawn in exactly this colour inside a rectangle.
bool outline_drawn(ImU32 color, const TraceItem& item) {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawVert& v : list->VtxBuffer) {
            if (v.col == color && v.pos.x >= item.min.x - 1 && v.pos.x <= item.max.x + 1 && v.pos.y >= item.min.y - 1 &&
                v.pos.y <= item.max.y + 1) {
                return true;
            }
        }
    }
    return false;
}

TEST(TopBar, ButtonsInPlaceWithTheirOutlines) {
    UiHarness ui;
    ui.frame();
    ui.frame();
    const TraceItem* save = ui.find("Speichern");
    const TraceItem* settings = ui.find("Einstellungen");
    const TraceItem* about = ui.find("?");
    ASSERT_TRUE(save && settings && about);
    for (const TraceItem* b : {save, settings, about}) EXPECT_EQ(b->window, "##top_bar");
    // "Speichern" then "Einstellungen" on one row; "?" below at the right edge.
    EXPECT_EQ(save->min.y, settings->min.y);
    EXPECT_LT(save->max.x, settings->min.x);
    EXPECT_GT(about->min.y, save->max.y);
    EXPECT_GT(about->min.x, 900.0f);

    const ImU32 red = IM_COL32(255, 0, 0, 255);
    const ImU32 blue = IM_COL32(0, 0, 255, 255);
    const ImU32 green = IM_COL32(0, 255, 0, 255);
    EXPECT_TRUE(outline_drawn(red, *save));
    EXPECT_TRUE(outline_drawn(blue, *settings));
    EXPECT_TRUE(outline_drawn(green, *about));
    EXPECT_FALSE(outline_drawn(blue, *save));
    EXPECT_FALSE(outline_drawn(red, *settings));
    EXPECT_FALSE(outline_drawn(red, *about));
}

}  // namespace
}  // namespace fok
