// The main panel and the target entry, driven through real GUI frames.
#include "app/widgets/main_panel.h"
#include "app/report/report_file.h"
#include "app/tracking/tracking.h"
#include "app/widgets/status_line.h"
#include "app/widgets/table_columns.h"
#include "shell/toolkit_versions.h"
#include "support/temp_cwd.h"
#include "ui/drawn_table.h"
#include "ui/harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fok {
namespace {

using test::UiHarness;

class MainPanel : public ::testing::Test {
protected:
    UiHarness ui;

    void SetUp() override { ui.frame(); }

    // Replaces the target field's text as a user would: click, select all,
    // type, then leave with `key` (Enter, Tab) or, with key < 0, not at all.
    void enter_target(std::string_view text, int key = ImGuiKey_Enter) {
        ui.click("Soll-Zeit");
        ImGuiIO& io = ImGui::GetIO();
        set_ctrl_down(io, true);
        ui.press(ImGuiKey_A);
        set_ctrl_down(io, false);
        if (text.empty()) {
            ui.press(ImGuiKey_Backspace);
        } else {
            ui.type(text);
        }
        if (key >= 0) ui.press(key);
    }

    // The table's column under this header, top to bottom.
    std::vector<std::string> column(std::string_view header) const { return test::DrawnTable(ui).texts(header); }
};

TEST_F(MainPanel, LayoutTopToBottom) {
    // Rows from top to bottom; items of one row share a line.
    std::vector<std::vector<const char*>> rows = {
        {"Aktive Fenster-Zeiten"},
        {"Aktivität beim Schließen speichern"},
        {"Soll-Zeit (HH:MM): ", "Soll-Zeit", "Reset"},
        {"Gesamtzeit: 00:00:00"},
        {},  // the table's headers
    };
    for (const TableColumn& column : table_columns()) rows.back().push_back(column.header);
    float last_bottom = -1;
    for (const auto& row : rows) {
        const TraceItem* first = ui.find(row.front());
        ASSERT_NE(first, nullptr) << row.front();
        EXPECT_GE(first->min.y, last_bottom) << row.front();
        float left = -1;
        for (const char* text : row) {
            const TraceItem* item = ui.find(text);
            ASSERT_NE(item, nullptr) << text;
            EXPECT_LT(item->min.y, first->max.y) << text << " is not on the row of " << row.front();
            EXPECT_GT(item->min.x, left) << text;
            left = item->min.x;
            last_bottom = std::max(last_bottom, item->max.y);
        }
    }
    EXPECT_FALSE(ui.shows("Inaktivität erkannt - Pause!"));
    EXPECT_EQ(ui.last_delayed_repaint, 1.0);
}

// Each fixed column is as wide as its definition says, in points that grow
// with the display scale.
TEST_F(MainPanel, FixedColumnsKeepTheirWidthAtEveryScale) {
    const auto columns = table_columns();
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        set_ui_scale(scale);
        ui.frame();
        ui.frame();
        const test::DrawnTable table(ui);
        const float padding = ImGui::GetStyle().CellPadding.x;
        for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
            if (columns[c].width == TableColumn::k_stretch) continue;
            const TraceItem* here = table.header(columns[c].header);
            const TraceItem* next = table.header_after(columns[c].header);
            ASSERT_NE(here, nullptr);
            ASSERT_NE(next, nullptr);
            EXPECT_FLOAT_EQ(next->min.x - here->min.x - 2 * padding, columns[c].width * scale) << columns[c].header;
        }
    }
    set_ui_scale(1.0f);
}

// A fixed column holds its header and its widest cells: a row number, a
// time of a hundred hours.
TEST_F(MainPanel, FixedColumnsHoldTheirWidestCells) {
    ui.app->window_times.credit("Editor", Duration::from_secs(100 * 3600));
    const auto columns = table_columns();
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        set_ui_scale(scale);
        ui.frame();
        ui.frame();
        const test::DrawnTable table(ui);
        ASSERT_EQ(table.rows(), 1u);
        for (const TableColumn& column : columns) {
            if (column.width == TableColumn::k_stretch) continue;
            const TraceItem* header = table.header(column.header);
            const TraceItem* cell = table.cell(0, column.header);
            ASSERT_NE(header, nullptr);
            ASSERT_NE(cell, nullptr);
            const float right = header->min.x + column.width * scale;
            EXPECT_LE(header->max.x, right) << column.header << " runs out of its column";
            EXPECT_LE(cell->max.x, right) << cell->text << " runs out of its column " << column.header;
        }
    }
    set_ui_scale(1.0f);
}

// Fifths of the poll interval.
Duration poll_fifths(std::uint64_t n) {
    return Duration::from_nanos((k_poll_interval.secs * Duration::k_nanos_per_sec + k_poll_interval.nanos) * n / 5);
}

// A switch the probe tells of soon after a poll is taken at the first
// instant the poll rule allows, not at the next once-a-second frame.
TEST_F(MainPanel, ChangeOfTheWindowInFrontBringsAFrameWhenThePollMayTakeIt) {
    ui.fakes.clock.advance(poll_fifths(6));
    ui.frame();  // polls
    const int polls = ui.fakes.probe.calls;
    ui.frame();
    EXPECT_EQ(ui.earliest_delayed_repaint, 1.0) << "nothing pending: the once-a-second frame";

    ui.fakes.clock.advance(poll_fifths(1));
    ui.fakes.probe.title = "Browser";
    ui.fakes.probe.pending = true;
    ui.frame();  // the wake's frame: too soon to poll
    EXPECT_EQ(ui.fakes.probe.calls, polls);
    const Duration rest = poll_fifths(4);
    EXPECT_NEAR(ui.earliest_delayed_repaint, static_cast<double>(rest.secs) + rest.nanos / 1e9, 1e-6);

    ui.fakes.clock.advance_ns(static_cast<std::uint64_t>(ui.earliest_delayed_repaint * 1e9));
    ui.frame();
    EXPECT_EQ(ui.fakes.probe.calls, polls + 1) << "the asked-for frame polls";
    EXPECT_EQ(ui.app->current_title, "Browser");
    EXPECT_EQ(ui.earliest_delayed_repaint, 1.0);
}

// The box decides at once: ticked, the report is on disk in the same frame;
// unticked, the run's file is gone.
TEST_F(MainPanel, CheckBoxWritesSaveOnExitAndKeepsTheReportOnDisk) {
    test::TempCwd cwd;
    EXPECT_FALSE(ui.app->save_on_exit);
    ui.frame();
    EXPECT_TRUE(cwd.files().empty());
    ui.click("Aktivität beim Schließen speichern");
    EXPECT_TRUE(ui.app->save_on_exit);
    EXPECT_EQ(cwd.files(), std::vector<std::string>{report_file_name()});
    EXPECT_EQ(test::read_text(report_file_name()).rfind("Gesamtzeit: ", 0), 0u);
    ui.click("Aktivität beim Schließen speichern");
    EXPECT_FALSE(ui.app->save_on_exit);
    EXPECT_TRUE(cwd.files().empty());
}

TEST_F(MainPanel, TargetEntryMessages) {
    struct Case {
        const char* typed;
        const char* status;
        std::optional<Duration> accepted;  // the new target, none when refused
    };
    const Case cases[] = {
        {"00:00", "Die Soll-Zeit darf nicht 00:00 sein.", std::nullopt},
        {"24:00", "Ungültiges Format. Bitte HH:MM eingeben.", std::nullopt},
        {"12:60", "Ungültiges Format. Bitte HH:MM eingeben.", std::nullopt},
        {"ab:cd", "Ungültiges Format. Bitte HH:MM eingeben.", std::nullopt},
        {"", "Ungültiges Format. Bitte HH:MM eingeben.", std::nullopt},
        {"00:30", "Soll-Zeit gesetzt auf 00:30", Duration::from_secs(30 * 60)},
        {"1:05", "Soll-Zeit gesetzt auf 1:05", Duration::from_secs(65 * 60)},
    };
    for (const auto& c : cases) {
        UiHarness h;
        h.frame();
        // An earlier target stays in force when an entry is refused.
        h.app->target_time = Duration::from_secs(600);
        h.app->target_reached = true;
        h.click("Soll-Zeit");
        ImGuiIO& io = ImGui::GetIO();
        set_ctrl_down(io, true);
        h.press(ImGuiKey_A);
        set_ctrl_down(io, false);
        if (*c.typed) {
            h.type(c.typed);
        } else {
            h.press(ImGuiKey_Backspace);
        }
        h.press(ImGuiKey_Enter);
        ASSERT_TRUE(h.app->status_message) << c.typed;
        EXPECT_EQ(*h.app->status_message, c.status) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(h.app->target_time, c.accepted) << c.typed;
            EXPECT_FALSE(h.app->target_reached) << c.typed;
        } else {
            EXPECT_EQ(h.app->target_time, Duration::from_secs(600)) << c.typed;
            EXPECT_TRUE(h.app->target_reached) << c.typed;
        }
        EXPECT_EQ(h.app->target_input, c.typed);
    }
}

TEST_F(MainPanel, StartTextIsZeroAndEnterOnItIsRefused) {
    EXPECT_EQ(ui.app->target_input, "00:00");
    ui.click("Soll-Zeit");
    ui.press(ImGuiKey_Enter);
    ASSERT_TRUE(ui.app->status_message);
    EXPECT_EQ(*ui.app->status_message, "Die Soll-Zeit darf nicht 00:00 sein.");
    EXPECT_FALSE(ui.app->target_time);
}

TEST_F(MainPanel, TabOrClickAwayCommitsNothing) {
    enter_target("00:30", ImGuiKey_Tab);
    EXPECT_FALSE(ui.app->target_time);
    EXPECT_FALSE(ui.app->status_message);
    EXPECT_EQ(ui.app->target_input, "00:30");

    enter_target("00:45", -1);
    ui.click("Aktive Fenster-Zeiten");
    EXPECT_FALSE(ui.app->target_time);
    EXPECT_FALSE(ui.app->status_message);
    EXPECT_EQ(ui.app->target_input, "00:45");
}

TEST_F(MainPanel, SixthCharacterIsRefused) {
    enter_target("12:345", -1);
    EXPECT_EQ(ui.app->target_input, "12:34");
}

TEST_F(MainPanel, ResetClearsTarget) {
    enter_target("00:30");
    ASSERT_TRUE(ui.app->target_time);
    ui.frame();
    EXPECT_TRUE(ui.shows("Soll-Zeit: 00:30"));
    ui.click("Reset");
    EXPECT_FALSE(ui.app->target_time);
    EXPECT_EQ(ui.app->target_input, "00:00");
    EXPECT_EQ(*ui.app->status_message, "Soll-Zeit zurückgesetzt");
    ui.frame();
    EXPECT_FALSE(ui.shows("Soll-Zeit: 00:30"));
}

TEST_F(MainPanel, TargetLineGreenUpToEqualityThenRed) {
    ui.app->target_time = Duration::from_secs(1800);
    ui.app->target_reached = true;  // no tone in this test
    ui.fakes.clock.advance(Duration::from_secs(1800));
    ui.fakes.input.wiggle();
    ui.frame();
    ASSERT_EQ(ui.app->total_time, Duration::from_secs(1800));
    const TraceItem* line = ui.find("Soll-Zeit: 00:30");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color, IM_COL32(0, 255, 0, 255));
    ui.fakes.clock.advance_ns(1);
    ui.frame();
    line = ui.find("Soll-Zeit: 00:30");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color, IM_COL32(255, 0, 0, 255));
}

TEST_F(MainPanel, OneAlertPerCrossingAndReArmOnEnter) {
    enter_target("00:01");
    // The minute passes in one stretch after the last input: counted whole
    // only under a longer limit, whatever the default is.
    ui.app->inactivity_limit = checked_add(Duration::from_secs(60), Duration::from_secs(1));
    ui.fakes.input.wiggle();
    ui.fakes.clock.advance(Duration::from_secs(60));
    ui.frame();
    EXPECT_TRUE(ui.fakes.audio.tones.empty()) << "equal to the target is not enough";
    ui.fakes.clock.advance_ns(1);
    ui.frame();
    const std::size_t after_first = ui.fakes.audio.tones.size();
    EXPECT_GE(after_first, 1u);
    EXPECT_TRUE(ui.app->target_reached);
    for (int i = 0; i < 5; ++i) {
        ui.fakes.input.wiggle();
        ui.fakes.clock.advance_ms(500);
        ui.frame();
    }
    EXPECT_EQ(ui.fakes.audio.tones.size(), after_first);

    // Enter on the unchanged, exceeded target re-arms it: the tone plays in
    // the same frame through the panel's second check.
    ui.click("Soll-Zeit");
    set_key_down(ImGui::GetIO(), ImGuiKey_Enter, true);
    ui.frame();
    EXPECT_GT(ui.fakes.audio.tones.size(), after_first);
    EXPECT_TRUE(ui.app->target_reached);
    set_key_down(ImGui::GetIO(), ImGuiKey_Enter, false);
    ui.frame();
}

TEST_F(MainPanel, FailedToneShowsStatusAndCountsAsReached) {
    ui.fakes.audio.fail = true;
    ui.fakes.clock.advance(Duration::from_secs(120));
    ui.fakes.input.wiggle();
    enter_target("00:01");
    EXPECT_TRUE(ui.app->target_reached);
    // The answer to the user's Enter has its time first; the failure comes
    // right after it, not lost under it.
    EXPECT_EQ(ui.app->status_message, "Soll-Zeit gesetzt auf 00:01");
    EXPECT_EQ(ui.fakes.audio.tones.size(), 1u) << "the sequence stops at the failing tone";
    ui.frame(k_status_seconds);
    ASSERT_TRUE(ui.app->status_message);
    EXPECT_EQ(*ui.app->status_message, "Fehler beim Abspielen des Beeps: kein Audiogerät");
    EXPECT_TRUE(ui.shows("Fehler beim Abspielen des Beeps: kein Audiogerät"));
    EXPECT_EQ(ui.fakes.audio.tones.size(), 1u) << "a failed tone is not retried";
}

TEST_F(MainPanel, TableOrderRowCapAndExtraRow) {
    ActivityApp& app = *ui.app;
    // Twenty entries with distinct times, two of them tied.
    for (int i = 0; i < 20; ++i) {
        app.window_times.credit("Fenster " + std::to_string(i),
                                Duration::from_secs(static_cast<std::uint64_t>(100 + i * 10)));
    }
    app.window_times.credit("Gleichstand", Duration::from_secs(290));  // ties with "Fenster 19"
    app.current_title = "Neu";
    ui.frame();
    const auto numbers = column("Nr.");
    const auto titles = column("Fenster");
    ASSERT_EQ(titles.size(), 16u) << "15 rows plus the current window";
    EXPECT_EQ(titles[0], "Fenster 19");
    EXPECT_EQ(titles[1], "Gleichstand") << "a tie keeps table order";
    EXPECT_EQ(titles[2], "Fenster 18");
    EXPECT_EQ(titles[14], "Fenster 6");
    EXPECT_EQ(numbers[0], "01");
    EXPECT_EQ(numbers[14], "15");
    EXPECT_EQ(titles[15], "Neu");
    EXPECT_EQ(numbers[15], "22") << "entries + 1, not the place in the order";

    ui.app->max_rows = 5;
    ui.frame();
    EXPECT_EQ(column("Fenster").size(), 6u);
}

TEST_F(MainPanel, CurrentWindowSortsByRunningTimeAndHasNoExtraRowWhenShown) {
    ActivityApp& app = *ui.app;
    app.window_times.credit("Alt", Duration::from_secs(100));
    app.window_times.credit("Editor", Duration::from_secs(50));
    ui.fakes.input.wiggle();
    ui.fakes.clock.advance(Duration::from_secs(55));  // Editor shows 105 s
    ui.frame();
    const auto titles = column("Fenster");
    const auto times = column("Zeit");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Editor");
    EXPECT_EQ(times[0], "00:01:45");
    EXPECT_EQ(times[1], "00:01:40");
}

// In front since the start, so without an entry: it sorts among the rows by
// the time it shows, and only below the rows shown does it get a row of its
// own after them.
TEST_F(MainPanel, WindowInFrontSortsAmongTheRowsBeforeItsFirstCredit) {
    ActivityApp& app = *ui.app;
    ui.fakes.probe.title = "Fokulator";
    app.current_title = "Fokulator";
    app.window_times.credit("Firefox", Duration::from_millis(300));
    ui.fakes.input.wiggle();
    ui.fakes.clock.advance(Duration::from_secs(5));
    ui.frame();
    EXPECT_EQ(column("Nr."), (std::vector<std::string>{"01", "02"}));
    EXPECT_EQ(column("Fenster"), (std::vector<std::string>{"Fokulator", "Firefox"}));
    EXPECT_EQ(column("Zeit"), (std::vector<std::string>{"00:00:05", "00:00:00"}));
    ASSERT_EQ(app.window_times.find("Fokulator"), ActivityTable::npos) << "still before its first credit";

    app.max_rows = 1;
    ui.frame();
    EXPECT_EQ(column("Fenster"), std::vector<std::string>{"Fokulator"}) << "among the rows shown: no row of its own";

    app.window_times.credit("Lang", Duration::from_secs(20));
    ui.frame();
    EXPECT_EQ(column("Nr."), (std::vector<std::string>{"01", "03"})) << "below them: entries + 1";
    EXPECT_EQ(column("Fenster"), (std::vector<std::string>{"Lang", "Fokulator"}));
}

TEST_F(MainPanel, StartShowsTheWindowInFrontAsTheOnlyRow) {
    ui.fakes.input.wiggle();
    ui.fakes.clock.advance(Duration::from_secs(3));
    ui.frame();
    EXPECT_EQ(column("Nr."), std::vector<std::string>{"01"});
    EXPECT_EQ(column("Fenster"), std::vector<std::string>{"Editor"});
    EXPECT_EQ(column("Zeit"), std::vector<std::string>{"00:00:03"});
}

TEST_F(MainPanel, ExtraRowNumberWidensPast99) {
    for (int i = 0; i < 120; ++i) ui.app->window_times.credit("T" + std::to_string(i), Duration::from_secs(1000));
    ui.frame();
    const auto numbers = column("Nr.");
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), "121");
}

TEST_F(MainPanel, TitlesCutAt100CharactersNotBytes) {
    std::string umlauts;
    for (int i = 0; i < 150; ++i) umlauts += "ä";
    std::string ascii(150, 'x');
    std::string emoji;
    for (int i = 0; i < 120; ++i) emoji += "\xF0\x9F\x98\x80";
    ui.app->window_times.credit(umlauts, Duration::from_secs(30));
    ui.app->window_times.credit(ascii, Duration::from_secs(20));
    ui.app->window_times.credit(emoji, Duration::from_secs(10));
    ui.frame();
    const auto titles = column("Fenster");
    ASSERT_GE(titles.size(), 3u);
    std::string expected_umlauts;
    for (int i = 0; i < 100; ++i) expected_umlauts += "ä";
    EXPECT_EQ(titles[0], expected_umlauts);
    EXPECT_EQ(titles[1], std::string(100, 'x'));
    EXPECT_EQ(titles[2].size(), 400u);
}

// A title with a line break in it, as a window reported it: its row is as
// tall as a plain title's, so the table height made for one-line rows fits.
TEST_F(MainPanel, TitleWithLineFeedTakesOneRowOfNormalHeight) {
    ui.fakes.input.wiggle();
    ui.fakes.clock.advance(Duration::from_secs(3));
    ui.fakes.probe.title = "Posteingang\n(3 ungelesen)";
    ui.frame();  // Editor 3 s, then the two-line title
    ui.fakes.clock.advance(Duration::from_secs(2));
    ui.fakes.probe.title = "Danach";
    ui.frame();  // the two-line title 2 s, then Danach running
    ui.fakes.clock.advance(Duration::from_secs(1));
    ui.frame();

    EXPECT_EQ(column("Fenster"), (std::vector<std::string>{"Editor", "Posteingang (3 ungelesen)", "Danach"}));
    const test::DrawnTable table(ui);
    const std::vector<const TraceItem*> titles = table.cells("Fenster");
    ASSERT_EQ(titles.size(), 3u);
    const TraceItem* plain = titles[0];
    const TraceItem* broken = titles[1];
    const TraceItem* after = titles[2];
    const float line = plain->max.y - plain->min.y;
    EXPECT_GT(line, 0.0f);
    EXPECT_FLOAT_EQ(broken->max.y - broken->min.y, line);
    // Rows follow each other at one pitch: the second row is no taller.
    EXPECT_FLOAT_EQ(after->min.y - broken->min.y, broken->min.y - plain->min.y);
}

TEST_F(MainPanel, PauseNoticeWithAlternatingSymbol) {
    // Past the idle limit, to an odd second.
    const std::uint64_t limit_s = ui.app->inactivity_limit.secs;
    ui.fakes.clock.advance(Duration::from_secs(limit_s + (limit_s % 2 == 0 ? 1 : 2)));
    ui.frame();
    ASSERT_TRUE(ui.app->is_paused);
    EXPECT_TRUE(ui.shows("Inaktivität erkannt - Pause!"));
    // An odd second idle.
    EXPECT_TRUE(ui.shows("\xF0\x9F\x92\xA4"));
    ui.fakes.clock.advance(Duration::from_secs(1));
    ui.frame();
    EXPECT_TRUE(ui.shows("\xF0\x9F\x98\xB4"));
    EXPECT_FALSE(ui.shows("\xF0\x9F\x92\xA4"));
    // Between the check box and the target entry.
    EXPECT_GT(ui.find("Inaktivität erkannt - Pause!")->min.y, ui.find("Aktivität beim Schließen speichern")->max.y);
    EXPECT_LT(ui.find("Inaktivität erkannt - Pause!")->max.y, ui.find("Soll-Zeit (HH:MM): ")->min.y);
    // Input ends the pause and the notice.
    ui.fakes.input.wiggle();
    ui.frame();
    EXPECT_FALSE(ui.shows("Inaktivität erkannt - Pause!"));
}

// The reader the tests find cells with fails where it cannot tell which cell
// stands under which header, rather than hand out a neighbour's cell: a
// column added, dropped or drawn off its place cannot be read as another.
struct ReaderCase {
    const char* name;
    void (*spoil)(UiTrace& drawn);
    const char* failure;  // part of the failure message; null: reads cleanly
};

void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Two rows under the program's headers, the cells at their headers' places.
UiTrace drawn_two_rows() {
    UiTrace drawn;
    const auto columns = table_columns();
    for (int r = 0; r <= 2; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            TraceItem item{};
            item.kind = TraceItem::Kind::text;
            item.text = r == 0 ? std::string(columns[c].header) : std::to_string(r) + "/" + std::to_string(c);
            item.window = "##table";
            item.min = ImVec2(10.0f + 100.0f * static_cast<float>(c), 20.0f * static_cast<float>(r));
            item.max = ImVec2(item.min.x + 50.0f, item.min.y + 15.0f);
            drawn.items.push_back(item);
        }
    }
    return drawn;
}

class DrawnTableReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(DrawnTableReader, ReadsOnlyCellsUnderTheirHeaders) {
    UiTrace drawn = drawn_two_rows();
    GetParam().spoil(drawn);
    const std::string last = table_columns().back().header;
    if (GetParam().failure == nullptr) {
        const test::DrawnTable table(drawn);
        EXPECT_EQ(table.rows(), 2u);
        const std::string c = std::to_string(table_columns().size() - 1);
        EXPECT_EQ(table.texts(last), (std::vector<std::string>{"1/" + c, "2/" + c}));
        return;
    }
    EXPECT_NONFATAL_FAILURE(
        {
            const test::DrawnTable table(drawn);
            EXPECT_EQ(table.rows(), 0u) << "nothing is read from a table the reader cannot follow";
        },
        GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnTableReader,
    ::testing::Values(
        ReaderCase{"AsDrawn", [](UiTrace&) {}, nullptr},
        ReaderCase{"NoHeaderRow", [](UiTrace& d) { d.items.erase(d.items.begin()); }, "no table drawn"},
        ReaderCase{"ARowShortOfACell", [](UiTrace& d) { d.items.pop_back(); }, "cells for the"},
        // A column with one cell too many: the next row's first cell ends up
        // beside the last header.
        ReaderCase{"ACellTooMany",
                   [](UiTrace& d) {
                       const std::size_t n = table_columns().size();
                       TraceItem extra = d.items[2 * n - 1];
                       extra.text = "extra";
                       d.items.insert(d.items.begin() + static_cast<std::ptrdiff_t>(2 * n), extra);
                   },
                   "is not under"},
        ReaderCase{"ACellLeftOfItsColumn", [](UiTrace& d) { d.items.back().min.x -= 100.0f; }, "is not under"},
        ReaderCase{"ACellOnAnotherLine", [](UiTrace& d) { d.items.back().min.y += 10.0f; }, "is not under"}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(DrawnTableReaderColumns, AHeaderTheTableLacksFailsTheTest) {
    const UiTrace drawn = drawn_two_rows();
    const test::DrawnTable table(drawn);
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(table.texts("Nicht da").empty()), "has no column \"Nicht da\"");
}

}  // namespace
}  // namespace fok
