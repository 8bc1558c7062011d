// The top bar through real GUI frames: the click bursts behind "Einstellungen"
// and "?", the status line and its expiry, and the settings window's sliders.
// The rules themselves have unit tests; here they are seen wired to the bar.
#include "app/report/report_file.h"
#include "app/widgets/status_line.h"
#include "shell/toolkit_versions.h"
#include "support/temp_cwd.h"
#include "ui/drawn_table.h"
#include "ui/harness.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fok {
namespace {

using namespace test;

// One hidden burst as the top bar wires it: the button, the window every
// click on it opens, the window the burst opens, and where the app keeps
// them. The rule is spelled out here so that a changed rule fails.
struct Burst {
    const char* button;
    const char* opens;  // the window every click opens
    bool ActivityApp::*opens_flag;
    const char* reward;  // the window the burst opens
    std::optional<Instant> ActivityApp::*reward_shown_at;
    std::uint32_t ActivityApp::*count;
    std::optional<Instant> ActivityApp::*started;
    std::uint32_t clicks;
    Duration window;
    const char* picture;  // what the reward shows, decoded as it opens; or null
};

const Burst k_bursts[] = {
    {"Einstellungen", "Einstellungen", &ActivityApp::show_settings, k_surprise, &ActivityApp::surprise_shown_at,
     &ActivityApp::settings_click_count, &ActivityApp::click_window_start, 10, Duration::from_secs(5), "sexy_image"},
    {"?", "Über", &ActivityApp::show_about, k_dedication, &ActivityApp::dedication_shown_at,
     &ActivityApp::about_click_count, &ActivityApp::about_click_window_start, 5, Duration::from_secs(2), nullptr},
};

const Burst& other(const Burst& b) {
    return &b == &k_bursts[0] ? k_bursts[1] : k_bursts[0];
}

// A click on the burst's button at `when`. Its window is closed before so that
// each click is seen to open it.
void click_at(UiHarness& ui, const Burst& b, Instant when) {
    ui.fakes.clock.t = when;
    ui.app.get()->*b.opens_flag = false;
    ui.click(b.button);
    EXPECT_TRUE(ui.app.get()->*b.opens_flag);
    EXPECT_TRUE(ui.window_open(b.opens));
}

std::size_t uploads_named(const UiHarness& ui, const char* name) {
    std::size_t n = 0;
    for (const auto& u : ui.fakes.textures.uploads) n += u.name == name;
    return n;
}

// Checks that the burst fired at `when`: its window is open, its count starts
// from nothing, and its picture (if any) was decoded once.
void expect_fired(const UiHarness& ui, const Burst& b, Instant when) {
    const ActivityApp& app = *ui.app;
    EXPECT_EQ(app.*b.reward_shown_at, when);
    EXPECT_EQ(app.*b.count, 0u);
    EXPECT_FALSE(app.*b.started);
    EXPECT_TRUE(ui.window_open(b.reward));
    EXPECT_TRUE(ui.window_open(b.opens));
    if (b.picture) {
        EXPECT_EQ(uploads_named(ui, b.picture), 1u);
    }
}

// ---------------------------------------------------------------- bursts

TEST(HiddenBursts, LastClickAtTheWindowEdge) {
    struct Case {
        const char* name;
        Duration extra;  // how far past the window the last click comes
        bool in_time;
    };
    const Case cases[] = {
        {"exactly at the window's end", Duration{}, true},
        {"1 ns late", Duration::from_nanos(1), false},
        {"0.1 s late", Duration::from_millis(100), false},
    };
    for (const Burst& b : k_bursts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(b.button) + ", " + c.name);
            UiHarness ui;
            ui.frame();
            const Instant t0 = ui.fakes.clock.t;
            // All but the last click, evenly within the window.
            const std::int64_t step = static_cast<std::int64_t>(b.window.secs) * 1'000'000'000 / b.clicks;
            for (std::uint32_t i = 0; i + 1 < b.clicks; ++i) click_at(ui, b, Instant{t0.nanos + step * i});
            EXPECT_EQ(ui.app.get()->*b.count, b.clicks - 1);
            EXPECT_EQ(ui.app.get()->*b.started, t0);
            EXPECT_FALSE(ui.app.get()->*b.reward_shown_at);

            const Instant last = t0 + checked_add(b.window, c.extra);
            click_at(ui, b, last);
            if (c.in_time) {
                expect_fired(ui, b, last);
                if (b.picture) {
                    ASSERT_EQ(ui.fakes.textures.uploads.size(), 1u);
                    EXPECT_EQ(ui.fakes.textures.uploads[0].width, 735);
                    EXPECT_EQ(ui.fakes.textures.uploads[0].height, 503);
                    EXPECT_EQ(ui.fakes.textures.live, 1);
                    ASSERT_TRUE(ui.app->surprise_texture);
                    EXPECT_EQ(ui.app->surprise_texture->name(), "sexy_image");
                }
            } else {
                EXPECT_FALSE(ui.app.get()->*b.reward_shown_at);
                EXPECT_FALSE(ui.window_open(b.reward));
                if (b.picture) {
                    EXPECT_EQ(uploads_named(ui, b.picture), 0u);
                }
                // The late click is click 1 of a new window starting with it,
                // which a full burst completes a window later.
                EXPECT_EQ(ui.app.get()->*b.count, 1u);
                EXPECT_EQ(ui.app.get()->*b.started, last);
                for (std::uint32_t i = 1; i + 1 < b.clicks; ++i) click_at(ui, b, Instant{last.nanos + step * i});
                EXPECT_FALSE(ui.app.get()->*b.reward_shown_at);
                const Instant refire = last + b.window;
                click_at(ui, b, refire);
                expect_fired(ui, b, refire);
            }
            // Neither burst touches the other.
            const Burst& o = other(b);
            EXPECT_FALSE(ui.app.get()->*o.reward_shown_at);
            EXPECT_EQ(ui.app.get()->*o.count, 0u);
            EXPECT_FALSE(ui.app.get()->*o.started);
        }
    }
}

TEST(HiddenBursts, NextClickAfterFiringStartsANewCount) {
    for (const Burst& b : k_bursts) {
        SCOPED_TRACE(b.button);
        UiHarness ui;
        ui.frame();
        const Instant t0 = ui.fakes.clock.t;
        for (std::uint32_t i = 0; i < b.clicks; ++i) click_at(ui, b, t0 + secs(0.1 * i));
        const Instant fired = t0 + secs(0.1 * (b.clicks - 1));
        expect_fired(ui, b, fired);

        // Still within the window of the first click: a count that was not
        // reset would fire again right here.
        const Instant next = fired + secs(0.1);
        click_at(ui, b, next);
        EXPECT_EQ(ui.app.get()->*b.reward_shown_at, fired);
        EXPECT_EQ(ui.app.get()->*b.count, 1u);
        EXPECT_EQ(ui.app.get()->*b.started, next);

        for (std::uint32_t i = 1; i + 1 < b.clicks; ++i) click_at(ui, b, next + secs(0.1 * i));
        EXPECT_EQ(ui.app.get()->*b.reward_shown_at, fired);
        EXPECT_EQ(ui.app.get()->*b.count, b.clicks - 1);
        const Instant refired = next + secs(0.1 * (b.clicks - 1));
        click_at(ui, b, refired);
        // Fired again while its window is still open; a picture still loaded
        // is not decoded again.
        expect_fired(ui, b, refired);
        if (b.picture) {
            EXPECT_EQ(ui.fakes.textures.live, 1);
        }
    }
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
    ASSERT_TRUE(ui.fakes.dialog->wait_for_calls(1)) << "the dialog was never asked";
    ui.fakes.dialog->answer(test::ScriptedDialog::cancelled());
    for (int i = 0; i < 5000 && ui.app->pending_save; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.frame(0.001);
    }
    ASSERT_FALSE(ui.app->pending_save) << "the dialog's answer never arrived";
    ui.frame(0.001);
    ASSERT_TRUE(ui.app->status_message);
    EXPECT_EQ(*ui.app->status_message, "Speichern abgebrochen.");
    line = ui.find("Speichern abgebrochen.");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
    EXPECT_FALSE(ui.shows("Die Soll-Zeit darf nicht 00:00 sein."));
}

// Frames until the dialog's answer has been picked up.
bool frames_until_answered(UiHarness& ui) {
    for (int i = 0; i < 5000 && ui.app->pending_save; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.frame(0.001);
    }
    if (ui.app->pending_save) return false;
    ui.frame(0.001);
    return true;
}

// Each end of the dialog reaches the bar as itself: a dialog that could not
// open is never shown as the user's cancel. After each, "Speichern" asks again.
TEST(StatusLine, EachEndOfTheDialogIsToldAsItself) {
    using Kind = SaveDialogResult::Kind;
    struct Case {
        SaveDialogResult answer;
        std::string shown;
    };
    const Case cases[] = {
        {ScriptedDialog::cancelled(), "Speichern abgebrochen."},
        {ScriptedDialog::failing(Kind::failed, "zenity: cannot open display: :5"),
         "Der Speichern-Dialog konnte nicht geöffnet werden: zenity: cannot open display: :5."},
        {ScriptedDialog::failing(Kind::failed, "zenity wurde durch das Signal SIGKILL beendet"),
         "Der Speichern-Dialog konnte nicht geöffnet werden: zenity wurde durch das Signal SIGKILL beendet."},
        {ScriptedDialog::failing(Kind::unavailable, "weder zenity noch kdialog ist installiert"),
         "Der Speichern-Dialog konnte nicht geöffnet werden: weder zenity noch kdialog ist installiert."},
    };
    UiHarness ui;
    ui.frame();
    std::size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ui.click("Speichern");
        ASSERT_TRUE(ui.fakes.dialog->wait_for_calls(++asked)) << "the dialog was never asked";
        ui.fakes.dialog->answer(c.answer);
        ASSERT_TRUE(frames_until_answered(ui)) << "the dialog's answer never arrived";
        const TraceItem* line = ui.find(c.shown);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->window, "##top_bar");
        if (c.answer.kind != Kind::cancelled) {
            EXPECT_FALSE(ui.shows("Speichern abgebrochen."));
        }
    }
}

// A dialog that never answers (a program stuck before it shows anything)
// holds no frame: the bar keeps drawing, a second click starts no second
// dialog, and the late answer is still told.
TEST(StatusLine, AStalledDialogHoldsNothingUp) {
    UiHarness ui;
    ui.frame();
    ui.click("Speichern");
    ASSERT_TRUE(ui.fakes.dialog->wait_for_calls(1));
    for (int i = 0; i < 10; ++i) ui.frame(1.0);
    ui.click("Speichern");
    for (int i = 0; i < 10; ++i) ui.frame(1.0);
    EXPECT_NE(ui.find("Speichern"), nullptr);
    EXPECT_EQ(ui.fakes.dialog->names().size(), 1u);
    EXPECT_TRUE(ui.app->pending_save);
    EXPECT_FALSE(ui.app->status_message);
    ui.fakes.dialog->answer(ScriptedDialog::failing(SaveDialogResult::Kind::failed, "zenity endete mit Exit-Code 5"));
    ASSERT_TRUE(frames_until_answered(ui));
    EXPECT_TRUE(ui.shows("Der Speichern-Dialog konnte nicht geöffnet werden: zenity endete mit Exit-Code 5."));
}

TEST(StatusLine, StartNoteShowsOnTheFirstFrameOnly) {
    const std::string note =
        "In dieser Wayland-Sitzung sind die Titel nativer Wayland-Fenster nicht lesbar; es werden nur X11-Fenster "
        "erkannt.";
    UiHarness ui;
    ui.app->start_note = note;
    ui.frame();
    const TraceItem* line = ui.find(note);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
    ui.frame(k_status_seconds);
    EXPECT_FALSE(ui.shows(note));
    // Said once: it does not come back with later frames or other messages.
    set_status(*ui.app, "Hallo", ui);
    ui.frame(k_status_seconds);
    ui.frame();
    EXPECT_FALSE(ui.shows(note));
    EXPECT_FALSE(ui.app->status_message);
}

// A probe that lost its connection for a while and has it back says so once;
// the stretch between went to "Unbekanntes Fenster", as the table shows.
TEST(StatusLine, AProbesNoteShowsOnceWhenItComes) {
    const std::string note = "Die Verbindung war kurz unterbrochen.";
    UiHarness ui;
    ui.frame();
    ui.fakes.probe.title.reset();
    for (int i = 0; i < 3; ++i) {
        ui.fakes.clock.advance_ms(1000);
        ui.fakes.input.wiggle();
        ui.frame(1.0);
    }
    EXPECT_FALSE(ui.app->status_message);
    ui.fakes.probe.title = "Editor";
    ui.fakes.probe.note = note;
    ui.fakes.clock.advance_ms(1000);
    ui.fakes.input.wiggle();
    ui.frame(1.0);
    const TraceItem* line = ui.find(note);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
    const std::vector<std::string> titles = test::DrawnTable(ui).texts("Fenster");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Unbekanntes Fenster"), titles.end());
    ui.frame(k_status_seconds);
    ui.frame(1.0);
    EXPECT_FALSE(ui.shows(note));
    EXPECT_FALSE(ui.app->status_message);
}

// Ticks the box, so that the run claims its report, and makes that file
// refuse replacement from then on; answers the note the move will bring.
std::string refuse_kept_report(UiHarness& ui) {
    ui.app->save_on_exit = true;
    ui.frame();
    const std::string first = report_file_name();
    EXPECT_TRUE(std::filesystem::exists(first));
    ui.fakes.disk.refuse_replacing.insert(first);
    return first + " ließ sich nicht ersetzen; der Bericht wird ab jetzt in " + numbered_file_name(first, 2) +
           " gespeichert.";
}

// The kept report's file refused to be replaced mid-run: the bar says where
// the report went, once.
TEST(StatusLine, AKeptReportThatMovedSaysWhere) {
    TempCwd cwd;
    UiHarness ui;
    const std::string said = refuse_kept_report(ui);
    for (std::uint64_t s = 0; s < KeptReport::k_rewrite_every.secs && !ui.app->status_message; ++s) {
        ui.fakes.clock.advance_ms(1000);
        ui.fakes.input.wiggle();
        ui.frame(1.0);
    }
    ASSERT_TRUE(ui.app->status_message);
    EXPECT_EQ(*ui.app->status_message, said);
    ui.frame(1.0 / 60);
    const TraceItem* line = ui.find(said);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
}

// Two notes the program brings in one frame (the start note and a probe's
// note) each get the line for the whole time, one after the other; the frame
// asks for a repaint when the second one's turn comes, not only a second on.
TEST(StatusLine, TwoNotesInOneFrameShowOneAfterTheOther) {
    const std::string start = "Die Titel kommen aus einem Ersatzweg.";
    const std::string probe = "Die Verbindung war kurz unterbrochen.";
    UiHarness ui;
    ui.app->start_note = start;
    ui.fakes.probe.note = probe;
    ui.frame();
    EXPECT_TRUE(ui.shows(start));
    EXPECT_FALSE(ui.shows(probe));
    const double first_at = ui.time();

    // Just before its time is up the first still shows, and the frame asks
    // to be woken when it is.
    const double almost = k_status_seconds * 0.9;
    ui.frame(almost);
    EXPECT_TRUE(ui.shows(start));
    EXPECT_NEAR(ui.earliest_delayed_repaint, first_at + k_status_seconds - ui.time(), 1e-6);

    ui.frame(ui.earliest_delayed_repaint);
    EXPECT_FALSE(ui.shows(start));
    const TraceItem* line = ui.find(probe);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->window, "##top_bar");
    EXPECT_EQ(ui.app->status_time, ui.time());

    ui.frame(almost);
    EXPECT_TRUE(ui.shows(probe));
    ui.frame(ui.earliest_delayed_repaint);
    EXPECT_FALSE(ui.shows(probe));
    EXPECT_FALSE(ui.app->status_message);
}

// The kept report had to move while a message the user asked for shows: the
// note waits for it, and the user's next click, cutting the note short, does
// not lose it either.
TEST(StatusLine, AMovedReportsNoteOutlastsTheUsersMessages) {
    TempCwd cwd;
    UiHarness ui;
    const std::string said = refuse_kept_report(ui);
    // A refused target entry keeps the line busy while the rewrite fails.
    const std::string refused = "Die Soll-Zeit darf nicht 00:00 sein.";
    bool noted = false;
    for (std::uint64_t s = 0; s < KeptReport::k_rewrite_every.secs && !noted; ++s) {
        if (!ui.shows(refused)) {
            ui.click("Soll-Zeit");
            ui.press(ImGuiKey_Enter);
        }
        ui.fakes.clock.advance_ms(1000);
        ui.fakes.input.wiggle();
        ui.frame(1.0 / 60);
        noted = ui.shows(said) || std::find(ui.app->status_waiting.begin(), ui.app->status_waiting.end(), said) !=
                                      ui.app->status_waiting.end();
    }
    ASSERT_TRUE(noted) << "the rewrite never failed";
    EXPECT_TRUE(ui.shows(refused));
    EXPECT_FALSE(ui.shows(said));

    // The user's own message has its time; then the note shows.
    for (int i = 0; i < 10 && !ui.shows(said); ++i) ui.frame(k_status_seconds / 4);
    ASSERT_TRUE(ui.shows(said));
    // A click cuts it short; it comes back in full after the answer.
    ui.click("Soll-Zeit");
    ui.press(ImGuiKey_Enter);
    ui.frame();
    EXPECT_TRUE(ui.shows(refused));
    EXPECT_FALSE(ui.shows(said));
    ui.frame(k_status_seconds);
    EXPECT_TRUE(ui.shows(said));
    ui.frame(k_status_seconds * 0.9);
    EXPECT_TRUE(ui.shows(said));
    ui.frame(k_status_seconds * 0.1);
    EXPECT_FALSE(ui.app->status_message);
}

// In eighths of the time, exact in binary, so that the sums land on it.
TEST(StatusLine, GoneInTheFirstFrameItsTimeAfterItWasSet) {
    struct Case {
        const char* name;
        std::vector<double> steps;  // GUI seconds per frame after setting
        bool shown;
    };
    const double eighth = k_status_seconds / 8;
    const Case cases[] = {
        {"an eighth before its time", {7 * eighth}, true},
        {"as much in small frames", std::vector<double>(7, eighth), true},
        {"exactly its time", {8 * eighth}, false},
        {"an eighth before, then an eighth", {7 * eighth, eighth}, false},
        {"long after", {12 * k_status_seconds}, false},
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
    ui.frame(k_status_seconds * 7 / 8);
    const int before = ui.repaints;
    ui.frame(k_status_seconds / 8);
    EXPECT_FALSE(ui.app->status_message);
    EXPECT_GT(ui.repaints, before);
}

// In eighths of the time, exact in binary, so that the last step lands on it.
TEST(StatusLine, NewMessageRestartsItsTime) {
    const double eighth = k_status_seconds / 8;
    UiHarness ui;
    ui.frame();
    set_status(*ui.app, "Erste", ui);
    ui.frame(5 * eighth);
    EXPECT_TRUE(ui.shows("Erste"));
    set_status(*ui.app, "Zweite", ui);
    ui.frame(4 * eighth);  // past the first message's time
    EXPECT_FALSE(ui.shows("Erste"));
    EXPECT_TRUE(ui.shows("Zweite"));
    ui.frame(3 * eighth);  // an eighth before the second's
    EXPECT_TRUE(ui.shows("Zweite"));
    ui.frame(eighth);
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
        set_ctrl_down(io, true);
        ui.click_at(at);
        set_ctrl_down(io, false);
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
        {"Max. Zeilen", "33", 33},        {"Max. Zeilen", "99", 50},          {"Max. Zeilen", "2", 5},
        {"Inaktivitätsgrenze", "45", 45}, {"Inaktivitätsgrenze", "400", 300}, {"Inaktivitätsgrenze", "3", 10},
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
