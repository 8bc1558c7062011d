// The real X11 input reader against real input injected through XTest into
// Xvfb (scripts/with-xvfb), while a window of the test has the focus.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/input.h"
#include "x11_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::TestDisplay;
using test::wait_until;

struct Reading {
    MouseState mouse;
    KeyList keys;
    friend bool operator==(const Reading&, const Reading&) = default;
};

class InputX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
        int ev = 0, err = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x.get(), &ev, &err, &major, &minor));
        reader = make_input_reader();
        // A focused window of ours under the pointer, so that clicks and keys
        // reach it and not the window manager's root menus.
        window = x.create_window(600, 400);
        ASSERT_TRUE(x.map_and_wait(window));
        ASSERT_TRUE(x.activate(window));
        const auto [cx, cy] = x.centre_of(window);
        centre_x = cx;
        centre_y = cy;
        move_to(centre_x, centre_y);
        settle();
    }
    void TearDown() override {
        // Leave nothing held for the next test.
        for (KeyCode code : pressed) XTestFakeKeyEvent(x.get(), code, False, CurrentTime);
        XSync(x.get(), False);
    }

    Reading read() {
        Reading r;
        r.mouse = reader->read_mouse();
        r.keys = reader->read_keys();
        return r;
    }
    // Reads until the reading has not changed for 200 ms (input in flight has
    // arrived) and returns it.
    Reading settle() {
        Reading last = read();
        auto stable_since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - stable_since < 200ms) {
            std::this_thread::sleep_for(20ms);
            Reading now = read();
            if (!(now == last)) {
                last = now;
                stable_since = std::chrono::steady_clock::now();
            }
        }
        return last;
    }

    void move_to(int px, int py) {
        XTestFakeMotionEvent(x.get(), -1, px, py, CurrentTime);
        XSync(x.get(), False);
    }
    void button(unsigned int b, bool down) {
        XTestFakeButtonEvent(x.get(), b, down ? True : False, CurrentTime);
        XSync(x.get(), False);
    }
    KeyCode code_of(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(x.get(), sym);
        EXPECT_NE(code, 0) << "no keycode for keysym " << sym;
        return code;
    }
    void key(KeyCode code, bool down) {
        if (code == 0) return;
        XTestFakeKeyEvent(x.get(), code, down ? True : False, CurrentTime);
        XSync(x.get(), False);
        if (down) {
            pressed.push_back(code);
        } else {
            std::erase(pressed, code);
        }
    }
    void key_sym(KeySym sym, bool down) { key(code_of(sym), down); }

    TestDisplay x;
    std::unique_ptr<InputReader> reader;
    Window window = None;
    int centre_x = 0;
    int centre_y = 0;
    std::vector<KeyCode> pressed;
};

TEST_F(InputX11, QuietReadingsAreEqual) {
    const Reading a = read();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(read(), a);
}

TEST_F(InputX11, PointerPositionFollowsMoves) {
    move_to(100, 200);
    EXPECT_TRUE(wait_until([&] {
        const MouseState m = reader->read_mouse();
        return m.x == 100 && m.y == 200;
    }));
    move_to(1000, 700);
    EXPECT_TRUE(wait_until([&] {
        const MouseState m = reader->read_mouse();
        return m.x == 1000 && m.y == 700;
    }));
}

TEST_F(InputX11, FiveButtonsShowInTheirFlags) {
    // left, right, middle, side 1, side 2
    const unsigned int x_buttons[5] = {1, 3, 2, 8, 9};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(x.activate(window));
        move_to(centre_x, centre_y);
        button(x_buttons[i], true);
        std::array<bool, 5> expected{};
        expected[i] = true;
        EXPECT_TRUE(wait_until([&] { return reader->read_mouse().buttons == expected; }));
        button(x_buttons[i], false);
        EXPECT_TRUE(wait_until([&] { return reader->read_mouse().buttons == std::array<bool, 5>{}; }));
    }
}

TEST_F(InputX11, HeldKeysAppearAsVirtualKeysAscending) {
    key_sym(XK_Shift_L, true);
    key_sym(XK_a, true);
    key_sym(XK_1, true);
    key_sym(XK_KP_Home, true);  // keypad 7
    key_sym(XK_F12, true);
    const KeyList expected{0x31, 0x41, 0x67, 0x7B, 0xA0};
    EXPECT_TRUE(wait_until([&] { return reader->read_keys() == expected; }))
        << "got " << ::testing::PrintToString(reader->read_keys());
    key_sym(XK_a, false);
    EXPECT_TRUE(wait_until([&] { return reader->read_keys() == KeyList{0x31, 0x67, 0x7B, 0xA0}; }));
    key_sym(XK_Shift_L, false);
    key_sym(XK_1, false);
    key_sym(XK_KP_Home, false);
    key_sym(XK_F12, false);
    EXPECT_TRUE(wait_until([&] { return reader->read_keys().empty(); }));
}

TEST_F(InputX11, TwoKeysOfOneVirtualKeyAppearOnce) {
    key_sym(XK_Return, true);
    key_sym(XK_KP_Enter, true);
    EXPECT_TRUE(wait_until([&] { return reader->read_keys() == KeyList{0x0D}; }));
    key_sym(XK_Return, false);
    key_sym(XK_KP_Enter, false);
}

TEST_F(InputX11, KeysOutsideTheSetAreNotReported) {
    for (KeySym sym : {XK_Pause, XK_Print, XK_Menu, XK_Scroll_Lock, XK_less}) {
        SCOPED_TRACE(sym);
        const KeyCode code = code_of(sym);
        key(code, true);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(reader->read_keys(), KeyList{});
        key(code, false);
    }
}

TEST_F(InputX11, TapBetweenTwoReadingsMakesThemDiffer) {
    const Reading before = settle();
    key_sym(XK_a, true);
    key_sym(XK_a, false);
    EXPECT_TRUE(wait_until([&] { return !(read() == before); }));
    const Reading after = settle();
    EXPECT_EQ(after.keys, before.keys);
    EXPECT_EQ(after.mouse.buttons, before.mouse.buttons);
    EXPECT_GT(after.mouse.event_serial, before.mouse.event_serial);
}

TEST_F(InputX11, ClickBetweenTwoReadingsMakesThemDiffer) {
    const Reading before = settle();
    button(1, true);
    button(1, false);
    EXPECT_TRUE(wait_until([&] { return !(read() == before); }));
}

TEST_F(InputX11, WheelStepBetweenTwoReadingsMakesThemDiffer) {
    const Reading before = settle();
    button(4, true);
    button(4, false);
    EXPECT_TRUE(wait_until([&] { return !(read() == before); }));
    EXPECT_EQ(settle().mouse.buttons, before.mouse.buttons);
}

TEST_F(InputX11, MouseJiggleBackToTheSameSpotCounts) {
    const Reading before = settle();
    move_to(centre_x + 7, centre_y + 3);
    move_to(centre_x, centre_y);
    EXPECT_TRUE(wait_until([&] { return !(read() == before); }));
    const Reading after = settle();
    EXPECT_EQ(after.mouse.x, before.mouse.x);
    EXPECT_EQ(after.mouse.y, before.mouse.y);
}

TEST_F(InputX11, HeldKeyDoesNotKeepTheReadingChanging) {
    // Auto-repeat must really happen here, or the test would prove nothing.
    XKeyboardControl control{};
    control.auto_repeat_mode = AutoRepeatModeOn;
    XChangeKeyboardControl(x.get(), KBAutoRepeatMode, &control);
    XkbSetAutoRepeatRate(x.get(), XkbUseCoreKbd, 300, 40);
    XSync(x.get(), False);
    while (XPending(x.get()) > 0) {
        XEvent e;
        XNextEvent(x.get(), &e);
    }

    key_sym(XK_a, true);
    std::this_thread::sleep_for(600ms);  // past the repeat delay
    const Reading held = read();
    EXPECT_EQ(held.keys, KeyList{0x41});
    for (int i = 0; i < 25; ++i) {  // 2.5 s of auto-repeat
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(read(), held) << "reading changed while the key was only held, after "
                                << (i + 1) * 100 << " ms";
    }
    key_sym(XK_a, false);
    EXPECT_TRUE(wait_until([&] { return !(read() == held); }));

    int presses = 0;
    while (XPending(x.get()) > 0) {
        XEvent e;
        XNextEvent(x.get(), &e);
        if (e.type == KeyPress && e.xkey.window == window) ++presses;
    }
    EXPECT_GT(presses, 20) << "the server sent no auto-repeat, so this test proved nothing";
}

TEST(InputX11NoDisplay, ZeroStateAndNoKeys) {
    const char* saved = std::getenv("DISPLAY");
    const std::string old = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":4711", 1);
    auto reader = make_input_reader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->read_mouse(), MouseState{});
    EXPECT_EQ(reader->read_keys(), KeyList{});
    if (saved != nullptr) setenv("DISPLAY", old.c_str(), 1);
}

}  // namespace
}  // namespace fok
