// The real Win32 input reader under wine: readings follow real X input that
// xdotool sends (pointer moves, buttons, keys), taps between readings show in
// the event serial, and a held key's auto-repeat does not.
#include <gtest/gtest.h>

#include <string>

#include "platform/input.h"
#include "wine/wine_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::wait_until;
using test::xdotool;

class InputWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.bring_to_front());
        // Start with the pointer over our window and nothing held.
        ASSERT_TRUE(xdotool(L"mousemove 300 250"));
        ASSERT_TRUE(wait_until([&] { return at(300, 250); }));
        ASSERT_TRUE(wait_until([&] { return reader->read_keys().empty() && no_button(); }));
    }

    bool at(int x, int y) {
        const MouseState m = reader->read_mouse();
        return m.x == x && m.y == y;
    }
    bool no_button() {
        const MouseState m = reader->read_mouse();
        return m.buttons == std::array<bool, 5>{};
    }
    // Waits until the serial has stopped moving (input still on its way).
    std::uint64_t settled_serial() {
        std::uint64_t last = reader->read_mouse().event_serial;
        for (int quiet = 0; quiet < 30;) {
            test::pump_for(10ms);
            const std::uint64_t now = reader->read_mouse().event_serial;
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        return last;
    }

    test::TestWindow window{L"Eingabetest", 100, 100, 600, 400};
    std::unique_ptr<InputReader> reader = make_input_reader();
};

TEST_F(InputWin32, CursorPositionFollowsPointerMoves) {
    const struct { int x, y; } points[] = {{123, 234}, {600, 400}, {0, 0}, {1279, 799}, {300, 250}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        ASSERT_TRUE(xdotool(L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y)));
        EXPECT_TRUE(wait_until([&] { return at(p.x, p.y); }));
    }
}

TEST_F(InputWin32, EachMouseButtonShowsWhileHeld) {
    // X buttons of left, right, middle, side 1, side 2.
    const int x_buttons[5] = {1, 3, 2, 8, 9};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("button index " + std::to_string(i));
        std::array<bool, 5> expected{};
        expected[static_cast<std::size_t>(i)] = true;
        ASSERT_TRUE(xdotool(L"mousedown " + std::to_wstring(x_buttons[i])));
        EXPECT_TRUE(wait_until([&] { return reader->read_mouse().buttons == expected; }));
        ASSERT_TRUE(xdotool(L"mouseup " + std::to_wstring(x_buttons[i])));
        EXPECT_TRUE(wait_until([&] { return no_button(); }));
        // The focus may have moved with a click; keep our window in front.
        ASSERT_TRUE(window.bring_to_front());
    }
}

TEST_F(InputWin32, HeldKeysAreTheirVirtualKeyCodes) {
    const struct {
        const wchar_t* keysym;
        std::uint8_t vk;
    } keys[] = {
        {L"BackSpace", 0x08}, {L"Tab", 0x09},         {L"Return", 0x0D},  {L"Escape", 0x1B},    {L"space", 0x20},
        {L"Next", 0x22},      {L"Home", 0x24},        {L"Left", 0x25},    {L"Delete", 0x2E},    {L"0", 0x30},
        {L"9", 0x39},         {L"a", 0x41},           {L"z", 0x5A},       {L"KP_Add", 0x6B},    {L"KP_Divide", 0x6F},
        {L"F1", 0x70},        {L"F12", 0x7B},         {L"Shift_L", 0xA0}, {L"Control_L", 0xA2}, {L"Alt_L", 0xA4},
        {L"comma", 0xBC},     {L"bracketleft", 0xDB},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.keysym, k.keysym + wcslen(k.keysym)));
        ASSERT_TRUE(xdotool(std::wstring(L"keydown ") + k.keysym));
        EXPECT_TRUE(wait_until([&] { return reader->read_keys() == KeyList{k.vk}; }))
            << "held: " << ::testing::PrintToString(reader->read_keys());
        ASSERT_TRUE(xdotool(std::wstring(L"keyup ") + k.keysym));
        EXPECT_TRUE(wait_until([&] { return reader->read_keys().empty(); }));
        ASSERT_TRUE(window.bring_to_front());
    }
}

// Wine reports the left twin of a right-hand Shift or Control as held too
// (Windows does not); the right-hand code itself must be there, and nothing
// but the pair.
TEST_F(InputWin32, RightHandModifiersShowTheirOwnCode) {
    const struct {
        const wchar_t* keysym;
        std::uint8_t left;
        std::uint8_t right;
    } keys[] = {{L"Shift_R", 0xA0, 0xA1}, {L"Control_R", 0xA2, 0xA3}};
    for (const auto& k : keys) {
        SCOPED_TRACE(std::string(k.keysym, k.keysym + wcslen(k.keysym)));
        ASSERT_TRUE(xdotool(std::wstring(L"keydown ") + k.keysym));
        EXPECT_TRUE(wait_until([&] {
            const KeyList held = reader->read_keys();
            return held == KeyList{k.right} || held == KeyList{k.left, k.right};
        })) << "held: "
            << ::testing::PrintToString(reader->read_keys());
        ASSERT_TRUE(xdotool(std::wstring(L"keyup ") + k.keysym));
        EXPECT_TRUE(wait_until([&] { return reader->read_keys().empty(); }));
    }
}

TEST_F(InputWin32, SeveralHeldKeysAscending) {
    ASSERT_TRUE(xdotool(L"keydown Shift_L keydown b keydown 5"));
    EXPECT_TRUE(wait_until([&] {
        return reader->read_keys() == KeyList{0x35, 0x42, 0xA0};
    })) << ::testing::PrintToString(reader->read_keys());
    ASSERT_TRUE(xdotool(L"keyup 5 keyup b keyup Shift_L"));
    EXPECT_TRUE(wait_until([&] { return reader->read_keys().empty(); }));
}

TEST_F(InputWin32, KeysOutsideTheSetNeverCount) {
    const std::uint64_t before = settled_serial();
    ASSERT_TRUE(xdotool(L"keydown Pause"));
    test::pump_for(500ms);
    EXPECT_TRUE(reader->read_keys().empty());
    ASSERT_TRUE(xdotool(L"keyup Pause key Menu"));
    test::pump_for(500ms);
    EXPECT_EQ(settled_serial(), before);
}

// A pointer moved without a mouse (warped, as xdotool's mousemove and
// remote desktops do, or by relative XTest motion) is still a change.
TEST_F(InputWin32, ReadingChangesHoweverThePointerIsMoved) {
    const struct {
        const wchar_t* args;
        const char* name;
    } moves[] = {
        {L"mousemove 350 280", "warped"},
        {L"mousemove_relative 5 5", "relative"},
        {L"mousemove_relative -- -1 0", "relative, one pixel"},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        settled_serial();
        const MouseState before = reader->read_mouse();
        ASSERT_TRUE(xdotool(m.args));
        EXPECT_TRUE(wait_until([&] {
            const MouseState now = reader->read_mouse();
            return now.x != before.x || now.y != before.y;
        }));
    }
}

TEST_F(InputWin32, TapBetweenTwoReadingsChangesTheSerial) {
    const std::uint64_t before = settled_serial();
    const KeyList keys_before = reader->read_keys();
    ASSERT_TRUE(xdotool(L"key x"));
    // Press and release: two events, and nothing held afterwards.
    EXPECT_TRUE(wait_until([&] { return reader->read_mouse().event_serial >= before + 2; }));
    EXPECT_EQ(settled_serial(), before + 2);
    EXPECT_EQ(reader->read_keys(), keys_before);
}

TEST_F(InputWin32, PointerMotionButtonsAndWheelCountInTheSerial) {
    const struct {
        const wchar_t* args;
        const char* name;
    } inputs[] = {
        {L"mousemove 310 260", "motion"},
        {L"click 1", "left click"},
        {L"click 4", "wheel up"},
        {L"click 5", "wheel down"},
    };
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.name);
        ASSERT_TRUE(window.bring_to_front());
        const std::uint64_t before = settled_serial();
        ASSERT_TRUE(xdotool(in.args));
        EXPECT_TRUE(wait_until([&] { return reader->read_mouse().event_serial > before; }));
    }
}

TEST_F(InputWin32, HeldKeyAutoRepeatDoesNotCount) {
    const std::uint64_t before = settled_serial();
    ASSERT_TRUE(xdotool(L"keydown w"));
    ASSERT_TRUE(wait_until([&] { return reader->read_keys() == KeyList{0x57}; }));
    const std::uint64_t pressed = reader->read_mouse().event_serial;
    EXPECT_EQ(pressed, before + 1);
    const int repeats_at_press = window.repeated_key_downs();
    // Long enough for the X server's auto-repeat to start and run.
    test::pump_for(1500ms);
    const MouseState held = reader->read_mouse();
    ASSERT_TRUE(xdotool(L"keyup w"));
    ASSERT_TRUE(wait_until([&] { return reader->read_keys().empty(); }));
    // The scenario is only real if the key did repeat.
    EXPECT_GT(window.repeated_key_downs(), repeats_at_press) << "no auto-repeat reached the window";
    EXPECT_EQ(held.event_serial, pressed);
    EXPECT_EQ(settled_serial(), pressed + 1);
}

TEST_F(InputWin32, UnchangedInputReadsEqual) {
    settled_serial();
    const MouseState a = reader->read_mouse();
    const KeyList ka = reader->read_keys();
    test::pump_for(200ms);
    EXPECT_EQ(reader->read_mouse(), a);
    EXPECT_EQ(reader->read_keys(), ka);
}

}  // namespace
}  // namespace fok
