// The program by keyboard alone, through real GUI frames: Tab and Shift+Tab
// move the focus between the controls of the window in front and show it,
// Space and Enter press, Escape closes the floating windows, the target
// field keeps its Enter-only rule, and the hidden click bursts stay behind
// the mouse. The mouse is used only to show what it still does.
#include "app/widgets/top_bar.h"
#include "shell/frame_schedule.h"
#include "shell/toolkit_versions.h"
#include "support/temp_cwd.h"
#include "ui/harness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace fok {
namespace {

using namespace test;

// A step between presses that keeps `clicks + 1` of them inside one burst's
// window: presses this close would make a burst if they counted.
Duration within_burst(const BurstRule& rule) {
    const std::uint64_t window_ns = rule.window.secs * Duration::k_nanos_per_sec + rule.window.nanos;
    return Duration::from_nanos(window_ns / (rule.clicks + 1));
}

constexpr const char* k_save_on_exit = "Aktivität beim Schließen speichern";

// The item drawn in the last frame that has the keyboard focus, or null.
const TraceItem* focused(const UiHarness& ui) {
    const ImGuiID id = ImGui::GetCurrentContext()->NavId;
    if (id == 0) return nullptr;
    for (const TraceItem& item : ui.drawn().items) {
        if (item.id == id && item.kind != TraceItem::Kind::window) return &item;
    }
    return nullptr;
}

std::string focused_text(const UiHarness& ui) {
    const TraceItem* item = focused(ui);
    return item ? item->text : std::string("(nothing)");
}

// The focus rectangle: drawn in the last frame in the toolkit's focus colour
// around the item, and not hidden (the toolkit hides it after mouse use).
bool focus_rectangle_around(const TraceItem& item) {
    if (ImGui::GetCurrentContext()->NavDisableHighlight) return false;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_NavHighlight);
    const ImDrawData* data = ImGui::GetDrawData();
    const float reach = ImGui::GetStyle().FramePadding.x + 4.0f;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawVert& v : list->VtxBuffer) {
            if (v.col != colour) continue;
            if (v.pos.x >= item.min.x - reach && v.pos.x <= item.max.x + reach && v.pos.y >= item.min.y - reach &&
                v.pos.y <= item.max.y + reach) {
                return true;
            }
        }
    }
    return false;
}

void shift_tab(UiHarness& ui) {
    ImGuiIO& io = ImGui::GetIO();
    set_shift_down(io, true);
    ui.frame();
    ui.press(ImGuiKey_Tab);
    set_shift_down(io, false);
    ui.frame();
}

// Presses Tab until the control with this text (in this window, when one is
// named) has the focus, and says whether it got there.
::testing::AssertionResult tab_to(UiHarness& ui, std::string_view text, std::string_view window = {}) {
    const std::string name = window.empty() ? std::string() : gui_text(window);
    std::string seen;
    for (int i = 0; i < 20; ++i) {
        ui.press(ImGuiKey_Tab);
        ui.frame();
        const TraceItem* item = focused(ui);
        if (item && item->text == text && (name.empty() || item->window == name)) {
            return ::testing::AssertionSuccess();
        }
        seen += " -> " + focused_text(ui);
    }
    return ::testing::AssertionFailure() << "Tab never reached \"" << text << "\":" << seen;
}

// The dialog's answer, once the worker brought it back.
bool frames_until_answered(UiHarness& ui) {
    for (int i = 0; i < 5000 && ui.app->pending_save; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ui.frame(0.001);
    }
    return !ui.app->pending_save;
}

// The whole round by keyboard alone: tick the check box, set a target, open
// the settings and move a slider, save, open and close About.
TEST(Keyboard, EveryControlWithoutAMouse) {
    test::TempCwd cwd;  // the ticked box keeps its report here
    UiHarness ui;
    ui.frame();
    ui.frame();

    // The check box, ticked with Space and unticked with Enter.
    ASSERT_TRUE(tab_to(ui, k_save_on_exit));
    EXPECT_TRUE(focus_rectangle_around(*focused(ui))) << "no visible focus on the check box";
    ASSERT_FALSE(ui.app->save_on_exit);
    ui.press(ImGuiKey_Space);
    EXPECT_TRUE(ui.app->save_on_exit);
    ui.press(ImGuiKey_Enter);
    EXPECT_FALSE(ui.app->save_on_exit);
    ui.press(ImGuiKey_Space);
    EXPECT_TRUE(ui.app->save_on_exit);

    // The target: Tab into the field, type over its text, Enter.
    ASSERT_TRUE(tab_to(ui, "Soll-Zeit"));
    ui.type("00:30");
    EXPECT_EQ(ui.app->target_input, "00:30");
    EXPECT_FALSE(ui.app->target_time) << "set before Enter";
    ui.press(ImGuiKey_Enter);
    ui.frame();
    ASSERT_TRUE(ui.app->target_time);
    EXPECT_EQ(*ui.app->target_time, Duration::from_secs(30 * 60));
    ASSERT_TRUE(ui.app->status_message);
    EXPECT_EQ(*ui.app->status_message, "Soll-Zeit gesetzt auf 00:30");

    // "Reset" by Enter, then the target again.
    ASSERT_TRUE(tab_to(ui, "Reset"));
    ui.press(ImGuiKey_Enter);
    EXPECT_FALSE(ui.app->target_time);
    EXPECT_EQ(ui.app->target_input, "00:00");

    // The settings: Tab goes round from the main panel to the top bar.
    ASSERT_TRUE(tab_to(ui, "Einstellungen"));
    EXPECT_TRUE(focus_rectangle_around(*focused(ui)));
    ui.press(ImGuiKey_Space);
    ASSERT_TRUE(ui.app->show_settings);
    ui.frame();
    ASSERT_TRUE(ui.window_open("Einstellungen"));
    // The window that just opened is the one in front: Tab stays in it.
    ASSERT_TRUE(tab_to(ui, "Max. Zeilen", "Einstellungen"));
    const std::uint64_t rows = ui.app->max_rows;
    ui.press(ImGuiKey_Space);  // take the slider
    ui.press(ImGuiKey_RightArrow);
    ui.press(ImGuiKey_RightArrow);
    ui.press(ImGuiKey_Space);  // let go of it
    EXPECT_EQ(ui.app->max_rows, rows + 2);
    ASSERT_TRUE(tab_to(ui, "Inaktivitätsgrenze", "Einstellungen"));
    const Duration limit = ui.app->inactivity_limit;
    ui.press(ImGuiKey_Space);
    ui.press(ImGuiKey_LeftArrow);
    // Escape ends the use of the slider first, and keeps the window open.
    ui.press(ImGuiKey_Escape);
    EXPECT_LT(ui.app->inactivity_limit.secs, limit.secs);
    EXPECT_TRUE(ui.app->show_settings);
    ui.press(ImGuiKey_Escape);
    EXPECT_FALSE(ui.app->show_settings);
    ui.frame();
    EXPECT_FALSE(ui.window_open("Einstellungen"));

    // "Speichern": the dialog is asked.
    ASSERT_TRUE(tab_to(ui, "Speichern"));
    ui.press(ImGuiKey_Enter);
    ASSERT_TRUE(ui.fakes.dialog->wait_for_calls(1)) << "the dialog was never asked";
    ui.fakes.dialog->answer(ScriptedDialog::cancelled());
    ASSERT_TRUE(frames_until_answered(ui));

    // About, its link, and Escape.
    ASSERT_TRUE(tab_to(ui, "?"));
    ui.press(ImGuiKey_Space);
    ASSERT_TRUE(ui.app->show_about);
    ui.frame();
    ASSERT_TRUE(tab_to(ui, FOK_MAKER_WEB_HOST, "Über"));
    ui.press(ImGuiKey_Enter);
    ASSERT_EQ(ui.fakes.url.opened.size(), 1u);
    EXPECT_EQ(ui.fakes.url.opened[0], FOK_MAKER_WEB_URL);
    ui.press(ImGuiKey_Escape);
    EXPECT_FALSE(ui.app->show_about);
    ui.frame();
    EXPECT_FALSE(ui.window_open("Über"));

    // Nothing of this was a click of a hidden burst.
    EXPECT_FALSE(ui.app->surprise_shown_at);
    EXPECT_FALSE(ui.app->dedication_shown_at);
}

// At the start nothing shows the focus; the first Tab shows it on the first
// control of the main panel, the window in front, so that Tab and Space tick
// the check box.
TEST(Keyboard, FirstTabShowsTheFocusOnTheCheckBox) {
    test::TempCwd cwd;  // the ticked box keeps its report here
    UiHarness ui;
    ui.frame();
    ui.frame();
    EXPECT_TRUE(ImGui::GetCurrentContext()->NavDisableHighlight) << "a focus shows before any key";
    // A focus that does not show presses nothing: Enter or Space typed
    // before any Tab (the Return that ends a target typed after a click
    // elsewhere) must not tick the box.
    ui.press(ImGuiKey_Enter);
    ui.press(ImGuiKey_Space);
    EXPECT_FALSE(ui.app->save_on_exit) << "a key pressed a control whose focus did not show";
    ui.press(ImGuiKey_Tab);
    ui.frame();
    ASSERT_EQ(focused_text(ui), k_save_on_exit);
    EXPECT_TRUE(focus_rectangle_around(*focused(ui)));
    ui.press(ImGuiKey_Space);
    EXPECT_TRUE(ui.app->save_on_exit);
}

// Leaving the target field with Tab commits nothing and keeps the text as
// typed; Shift+Tab goes back the way Tab came.
TEST(Keyboard, TabLeavesTheTargetFieldWithoutCommitting) {
    UiHarness ui;
    ui.frame();
    ASSERT_TRUE(tab_to(ui, "Soll-Zeit"));
    ui.type("00:45");
    ASSERT_EQ(ui.app->target_input, "00:45");
    ui.press(ImGuiKey_Tab);
    ui.frame();
    EXPECT_EQ(focused_text(ui), "Reset");
    EXPECT_FALSE(ui.app->target_time);
    EXPECT_FALSE(ui.app->status_message);
    EXPECT_EQ(ui.app->target_input, "00:45");
    EXPECT_FALSE(ImGui::IsAnyItemActive()) << "the field still takes typing";

    shift_tab(ui);
    EXPECT_EQ(focused_text(ui), "Soll-Zeit");
    shift_tab(ui);
    EXPECT_EQ(focused_text(ui), k_save_on_exit);
    // Shift+Tab left the field too: nothing committed on the way.
    EXPECT_FALSE(ui.app->target_time);
    EXPECT_FALSE(ui.app->status_message);
}

// Space or Enter on "Einstellungen" and "?" opens their windows as often as
// pressed, but never counts towards the surprise or the dedication, however
// fast; the mouse still does.
TEST(Keyboard, KeyPressesAreNoBurstClicks) {
    UiHarness ui;
    ui.frame();
    // Each opens its window in front; Escape hands the focus back.
    const auto press_often = [&](const char* control, bool& open) {
        // More presses than either burst needs, closer than either allows.
        for (std::uint32_t i = 0; i < std::max(k_settings_burst.clicks, k_about_burst.clicks) + 2; ++i) {
            SCOPED_TRACE(i);
            ui.frame();
            if (focused_text(ui) != control) {
                ASSERT_TRUE(tab_to(ui, control));
            }
            ui.fakes.clock.advance(std::min(within_burst(k_about_burst), within_burst(k_settings_burst)));
            ui.press(i % 2 ? ImGuiKey_Enter : ImGuiKey_Space);
            ASSERT_TRUE(open);
            ui.press(ImGuiKey_Escape);
            ASSERT_FALSE(open);
        }
    };
    press_often("Einstellungen", ui.app->show_settings);
    EXPECT_FALSE(ui.app->surprise_shown_at);
    EXPECT_EQ(ui.app->settings_click_count, 0u);
    press_often("?", ui.app->show_about);
    EXPECT_FALSE(ui.app->dedication_shown_at);
    EXPECT_EQ(ui.app->about_click_count, 0u);

    // The mouse clicks of a burst still open the dedication.
    for (std::uint32_t i = 0; i < k_about_burst.clicks; ++i) {
        ui.fakes.clock.advance(within_burst(k_about_burst));
        ui.click("?");
    }
    EXPECT_TRUE(ui.app->dedication_shown_at);
}

// Escape closes each of the two hidden windows like their "Schließen", and
// only the window in front.
TEST(Keyboard, EscapeClosesTheWindowInFront) {
    UiHarness ui;
    ui.frame();
    for (std::uint32_t i = 0; i < k_about_burst.clicks; ++i) {
        ui.fakes.clock.advance(within_burst(k_about_burst));
        ui.click("?");
    }
    ASSERT_TRUE(ui.app->dedication_shown_at);
    ASSERT_TRUE(ui.app->show_about);
    ui.frame();
    // The dedication opened last: it is in front, About stays.
    ui.press(ImGuiKey_Escape);
    EXPECT_FALSE(ui.app->dedication_shown_at);
    EXPECT_TRUE(ui.app->show_about);

    for (std::uint32_t i = 0; i < k_settings_burst.clicks; ++i) {
        ui.fakes.clock.advance(within_burst(k_settings_burst));
        ui.click("Einstellungen");
    }
    ASSERT_TRUE(ui.app->surprise_shown_at);
    ui.frame();
    ui.press(ImGuiKey_Escape);
    EXPECT_FALSE(ui.app->surprise_shown_at);
    EXPECT_FALSE(ui.app->surprise_texture) << "the picture outlived its window";
}

// Ctrl+Tab (the toolkit's) brings the main window in front of an open
// floating window; Escape there closes nothing.
TEST(Keyboard, EscapeInTheMainWindowClosesNothing) {
    UiHarness ui;
    ui.frame();
    ui.app->show_settings = true;
    ui.frame();
    ui.frame();
    ImGuiIO& io = ImGui::GetIO();
    set_ctrl_down(io, true);
    ui.frame();
    ui.press(ImGuiKey_Tab);
    set_ctrl_down(io, false);
    ui.frame();
    ui.frame();
    ui.press(ImGuiKey_Escape);
    ui.frame();
    EXPECT_TRUE(ui.app->show_settings);
    EXPECT_TRUE(ui.window_open("Einstellungen"));
    // Tab now goes through the main window's controls, not the settings'.
    ASSERT_TRUE(tab_to(ui, k_save_on_exit));
}

// Keys typed faster than frames come (xdotool, a fast typist, a paste of
// keys) reach the toolkit as queued events before the next frame; it takes
// them a few per frame. The shell's rule (run the next frame at once while
// the toolkit holds input) takes them all in frames back to back, with no
// time passing, not one a second.
TEST(Keyboard, QueuedKeysAreAllTakenInFramesBackToBack) {
#if IMGUI_VERSION_NUM < 18700
    GTEST_SKIP() << "Dear ImGui " IMGUI_VERSION " keeps no queue: each frame takes the keys' state at once";
#else
    UiHarness ui;
    ui.frame();
    ASSERT_TRUE(tab_to(ui, "Soll-Zeit"));
    ui.frame();
    ASSERT_TRUE(ImGui::IsAnyItemActive()) << "the field does not take typing";

    // Each character as a backend gives it: key down, the character, key up;
    // Ctrl+A first to type over the field's text, Enter last.
    ImGuiIO& io = ImGui::GetIO();
    int events = 0;
    const auto key = [&](ImGuiKey k, bool down) {
        io.AddKeyEvent(k, down);
        ++events;
    };
    set_ctrl_down(io, true);
    key(ImGuiKey_A, true);
    key(ImGuiKey_A, false);
    set_ctrl_down(io, false);
    events += 2;
    for (const char c : std::string("12:34")) {
        const ImGuiKey k = c == ':' ? ImGuiKey_Semicolon : static_cast<ImGuiKey>(ImGuiKey_0 + (c - '0'));
        key(k, true);
        io.AddInputCharacter(static_cast<unsigned>(c));
        ++events;
        key(k, false);
    }
    key(ImGuiKey_Enter, true);
    key(ImGuiKey_Enter, false);
    ASSERT_TRUE(toolkit_input_queued());

    // The shell's loop with its clock standing still: only frames the
    // schedule wants at once run.
    FrameSchedule schedule;
    std::uint64_t now = 0;
    schedule.begin_frame(now, false);
    schedule.end_frame({true, 1, false});
    now += FrameSchedule::k_min_frame_gap_ms;
    schedule.on_event(FrameEvent::input);
    int frames = 0;
    while (schedule.wait_ms(now) == 0 && frames <= events) {
        schedule.begin_frame(now, false);
        ui.frame();
        if (toolkit_input_queued()) schedule.input_queued();
        schedule.end_frame({true, 1, false});
        ++frames;
    }
    EXPECT_FALSE(toolkit_input_queued()) << "keys left after " << frames << " frames";
    EXPECT_LE(frames, events);
    EXPECT_GT(frames, 1) << "the toolkit took every key in one frame: this shows nothing";
    EXPECT_EQ(ui.app->target_input, "12:34");
    ASSERT_TRUE(ui.app->target_time) << "Enter was not taken";
    EXPECT_EQ(*ui.app->target_time, Duration::from_secs(12 * 3600 + 34 * 60));
#endif
}

}  // namespace
}  // namespace fok
