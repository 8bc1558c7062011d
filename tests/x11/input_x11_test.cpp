// The real X11 input reader against real input injected through XTest into
// Xvfb (scripts/with-xvfb), while a window of the test has the focus. As in
// the program, the foreground probe (its wake on) and the window cover share
// the reader's connection and read it at every reading, so each input kind
// is seen through the events routed among them.
#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "platform/foreground.h"
#include "platform/input.h"
#include "platform/window_cover.h"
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
        probe = make_foreground_probe();
        probe->wake_on_change([this] { ++wakes; });
        cover = watch_window_cover(window);
        const auto [cx, cy] = x.centre_of(window);
        centre_x = cx;
        centre_y = cy;
        move_to(centre_x, centre_y);
        settle();
    }
    void TearDown() override {
        if (probe) probe->wake_on_change({});
        // Leave nothing held for the next test.
        for (KeyCode code : pressed) XTestFakeKeyEvent(x.get(), code, False, CurrentTime);
        XSync(x.get(), False);
    }

    Reading read() {
        Reading r;
        r.mouse = reader->read_mouse();
        r.keys = reader->read_keys();
        (void)probe->foreground_window_title();
        (void)cover->fully_covered();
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
    std::unique_ptr<ForegroundProbe> probe;
    std::unique_ptr<WindowCover> cover;
    std::atomic<int> wakes{0};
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

// A key of the set shows while held and counts twice in the serial (press
// and release); a key outside it does neither, as on Windows. After each
// change a tap of a fence key (two events, in the set) is waited for: events
// arrive in order, so once the fence has counted the key's own events have
// been seen, and the serial can be compared exactly.
TEST_F(InputX11, OnlyKeysOfTheSetAreHeldOrCounted) {
    struct Case {
        const char* what;
        KeySym sym;
        std::optional<std::uint8_t> vk;  // none: outside the set
    };
    const Case cases[] = {
        {"Pause", XK_Pause, std::nullopt},
        {"Print", XK_Print, std::nullopt},
        {"Menu", XK_Menu, std::nullopt},
        {"Num Lock", XK_Num_Lock, std::nullopt},
        {"Scroll Lock", XK_Scroll_Lock, std::nullopt},
        {"play/pause", XF86XK_AudioPlay, std::nullopt},
        {"volume up", XF86XK_AudioRaiseVolume, std::nullopt},
        {"browser back", XF86XK_Back, std::nullopt},
        {"<> next to the left Shift", XK_less, std::nullopt},
        {"letter", XK_a, 0x41},
        {"left Shift", XK_Shift_L, 0xA0},
        {"F12", XK_F12, 0x7B},
        {"keypad 7", XK_KP_Home, 0x67},
    };
    // Under the evdev rules Xvfb starts with, <> is keycode 94 (level 1
    // "greater"), the key a German keyboard has left of Y.
    EXPECT_EQ(code_of(XK_less), 94);
    XkbStateRec locks{};
    XkbGetState(x.get(), XkbUseCoreKbd, &locks);
    const KeyCode fence = code_of(XK_z);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyCode code = code_of(c.sym);
        ASSERT_NE(code, fence);
        const std::uint64_t own = c.vk ? 1 : 0;  // serial steps per press or release
        // Settled: by SetUp, then by the end of the case before.
        const std::uint64_t start = read().mouse.event_serial;
        auto fence_tap_then_settle = [&](std::uint64_t expected) {
            key(fence, true);
            key(fence, false);
            EXPECT_TRUE(wait_until([&] { return reader->read_mouse().event_serial >= expected; }));
            return settle();
        };

        key(code, true);
        const Reading held = fence_tap_then_settle(start + own + 2);
        EXPECT_EQ(held.keys, c.vk ? KeyList{*c.vk} : KeyList{});
        EXPECT_EQ(held.mouse.event_serial, start + own + 2);

        key(code, false);
        const Reading after = fence_tap_then_settle(start + 2 * own + 4);
        EXPECT_EQ(after.keys, KeyList{});
        EXPECT_EQ(after.mouse.event_serial, start + 2 * own + 4);
    }
    // Num Lock was toggled once; leave the lock state as it was found.
    XkbLockModifiers(x.get(), XkbUseCoreKbd, 0xFF, locks.locked_mods);
    XSync(x.get(), False);
}

// Every way the pointer, the buttons or the keys can be used, each either a
// change of the reading or not. The pointer is moved the ways real programs
// move it: XTest absolute (remote desktops, tablets, automation), XTest
// relative (what a mouse looks like), and warped (xdotool's mousemove, and
// tools that share one mouse between computers), which brings no raw event.
TEST_F(InputX11, EachInputKindChangesTheReadingOrNot) {
    struct Kind {
        const char* what;
        std::function<void()> act;
        bool changes;
    };
    const Window root = DefaultRootWindow(x.get());
    auto warp = [&](int px, int py) {
        XWarpPointer(x.get(), None, root, 0, 0, 0, 0, px, py);
        XSync(x.get(), False);
    };
    auto relative = [&](int dx, int dy) {
        XTestFakeRelativeMotionEvent(x.get(), dx, dy, CurrentTime);
        XSync(x.get(), False);
    };
    auto tap_key = [&](KeySym sym) {
        key_sym(sym, true);
        key_sym(sym, false);
    };
    const Kind kinds[] = {
        {"nothing", [] {}, false},
        {"XTest absolute motion", [&] { move_to(centre_x + 40, centre_y + 20); }, true},
        {"XTest absolute motion to the corner 0, 0", [&] { move_to(0, 0); }, true},
        {"XTest absolute motion back from 0, 0", [&] { move_to(centre_x, centre_y); }, true},
        {"XTest relative motion", [&] { relative(5, 5); }, true},
        {"XTest relative motion of one pixel", [&] { relative(-1, 0); }, true},
        {"warped pointer", [&] { warp(centre_x - 30, centre_y - 10); }, true},
        {"warped pointer, relative",
         [&] {
             XWarpPointer(x.get(), None, None, 0, 0, 0, 0, 3, 0);
             XSync(x.get(), False);
         },
         true},
        {"XTest jiggle back to the same spot",
         [&] {
             const MouseState m = reader->read_mouse();
             move_to(m.x + 7, m.y + 3);
             move_to(m.x, m.y);
         },
         true},
        {"left click",
         [&] {
             button(1, true);
             button(1, false);
         },
         true},
        {"wheel step",
         [&] {
             button(5, true);
             button(5, false);
         },
         true},
        {"key of the set tapped", [&] { tap_key(XK_a); }, true},
        {"Pause key tapped (outside the set)", [&] { tap_key(XK_Pause); }, false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // The pointer stays over our window, so clicks land there.
        ASSERT_TRUE(x.activate(window));
        const Reading before = settle();
        kind.act();
        if (kind.changes) {
            EXPECT_TRUE(wait_until([&] { return !(read() == before); }));
        } else {
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(read(), before);
        }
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
        ASSERT_EQ(read(), held) << "reading changed while the key was only held, after " << (i + 1) * 100 << " ms";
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
