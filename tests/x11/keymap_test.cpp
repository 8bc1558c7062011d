// keysym -> Windows virtual-key mapping of the X11 input reader (no display).
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <set>

#include "platform/x11/x11_keymap.h"

namespace fok::x11 {
namespace {

std::optional<std::uint8_t> vk(unsigned long level0, unsigned long level1 = NoSymbol) {
    return keysym_to_vk(level0, level1);
}

// Every code of the key set the reader reports.
std::set<int> key_set() {
    std::set<int> s{0x08, 0x09, 0x0D, 0x14, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D,
                    0x2E, 0x5B, 0x5C, 0x6A, 0x6B, 0x6D, 0x6E, 0x6F, 0x92, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    for (int c = 0x30; c <= 0x39; ++c) s.insert(c);
    for (int c = 0x41; c <= 0x5A; ++c) s.insert(c);
    for (int c = 0x60; c <= 0x69; ++c) s.insert(c);
    for (int c = 0x70; c <= 0x83; ++c) s.insert(c);
    for (int c = 186; c <= 192; ++c) s.insert(c);
    for (int c = 219; c <= 222; ++c) s.insert(c);
    return s;
}

TEST(X11Keymap, UsLayoutReachesEveryCodeOfTheSet) {
    // level0/level1 pairs as the US pc105 evdev keymap has them.
    const std::pair<unsigned long, unsigned long> keys[] = {
        {XK_BackSpace, XK_BackSpace},
        {XK_Tab, XK_ISO_Left_Tab},
        {XK_Return, NoSymbol},
        {XK_KP_Enter, NoSymbol},
        {XK_Caps_Lock, NoSymbol},
        {XK_Escape, NoSymbol},
        {XK_space, NoSymbol},
        {XK_Prior, NoSymbol},
        {XK_Next, NoSymbol},
        {XK_End, NoSymbol},
        {XK_Home, NoSymbol},
        {XK_Left, NoSymbol},
        {XK_Up, NoSymbol},
        {XK_Right, NoSymbol},
        {XK_Down, NoSymbol},
        {XK_Insert, NoSymbol},
        {XK_Delete, NoSymbol},
        {XK_Super_L, NoSymbol},
        {XK_Super_R, NoSymbol},
        {XK_KP_Multiply, XK_KP_Multiply},
        {XK_KP_Add, XK_KP_Add},
        {XK_KP_Subtract, XK_KP_Subtract},
        {XK_KP_Delete, XK_KP_Decimal},
        {XK_KP_Divide, XK_KP_Divide},
        {XK_KP_Equal, NoSymbol},
        {XK_Shift_L, NoSymbol},
        {XK_Shift_R, NoSymbol},
        {XK_Control_L, NoSymbol},
        {XK_Control_R, NoSymbol},
        {XK_Alt_L, XK_Meta_L},
        {XK_ISO_Level3_Shift, NoSymbol},
        {XK_KP_Insert, XK_KP_0},
        {XK_KP_End, XK_KP_1},
        {XK_KP_Down, XK_KP_2},
        {XK_KP_Next, XK_KP_3},
        {XK_KP_Left, XK_KP_4},
        {XK_KP_Begin, XK_KP_5},
        {XK_KP_Right, XK_KP_6},
        {XK_KP_Home, XK_KP_7},
        {XK_KP_Up, XK_KP_8},
        {XK_KP_Prior, XK_KP_9},
        {XK_semicolon, XK_colon},
        {XK_equal, XK_plus},
        {XK_comma, XK_less},
        {XK_minus, XK_underscore},
        {XK_period, XK_greater},
        {XK_slash, XK_question},
        {XK_grave, XK_asciitilde},
        {XK_bracketleft, XK_braceleft},
        {XK_backslash, XK_bar},
        {XK_bracketright, XK_braceright},
        {XK_apostrophe, XK_quotedbl},
    };
    std::set<int> seen;
    for (const auto& [l0, l1] : keys) {
        const auto code = vk(l0, l1);
        ASSERT_TRUE(code) << std::hex << l0;
        seen.insert(*code);
    }
    for (unsigned long k = XK_0; k <= XK_9; ++k) seen.insert(*vk(k));
    for (unsigned long k = XK_a; k <= XK_z; ++k) seen.insert(*vk(k, k - XK_a + XK_A));
    for (unsigned long k = XK_F1; k <= XK_F20; ++k) seen.insert(*vk(k));
    EXPECT_EQ(seen, key_set());
}

TEST(X11Keymap, SomeExactCodes) {
    EXPECT_EQ(vk(XK_a, XK_A), 0x41);
    EXPECT_EQ(vk(XK_z, XK_Z), 0x5A);
    EXPECT_EQ(vk(XK_F1), 0x70);
    EXPECT_EQ(vk(XK_F20), 0x83);
    EXPECT_EQ(vk(XK_KP_Home, XK_KP_7), 0x67);
    EXPECT_EQ(vk(XK_KP_Equal), 0x92);
    EXPECT_EQ(vk(XK_Shift_R), 0xA1);
    EXPECT_EQ(vk(XK_Alt_R, XK_Meta_R), 0xA5);
}

TEST(X11Keymap, GermanLayoutPunctuation) {
    EXPECT_EQ(vk(XK_udiaeresis, XK_Udiaeresis), 0xBA);
    EXPECT_EQ(vk(XK_plus, XK_asterisk), 0xBB);
    EXPECT_EQ(vk(XK_numbersign, XK_apostrophe), 0xBF);
    EXPECT_EQ(vk(XK_odiaeresis, XK_Odiaeresis), 0xC0);
    EXPECT_EQ(vk(XK_ssharp, XK_question), 0xDB);
    EXPECT_EQ(vk(XK_dead_circumflex, XK_degree), 0xDC);
    EXPECT_EQ(vk(XK_dead_acute, XK_dead_grave), 0xDD);
    EXPECT_EQ(vk(XK_adiaeresis, XK_Adiaeresis), 0xDE);
    EXPECT_EQ(vk(XK_KP_Delete, XK_KP_Separator), 0x6E);  // keypad comma
    EXPECT_EQ(vk(XK_z, XK_Z), 0x5A);                     // letters follow the layout
}

TEST(X11Keymap, KeysOutsideTheSet) {
    for (unsigned long k : std::initializer_list<unsigned long>{
             XK_Pause, XK_Print, XK_Menu, XK_Num_Lock, XK_Scroll_Lock, XK_less, XK_Break, XK_Sys_Req, XK_F21,
             XK_KP_Separator, XF86XK_AudioPlay, XF86XK_AudioRaiseVolume, XF86XK_Back, NoSymbol}) {
        EXPECT_EQ(vk(k), std::nullopt) << std::hex << k;
    }
    EXPECT_EQ(vk(XK_less, XK_greater), std::nullopt);  // the <> key next to left Shift
}

}  // namespace
}  // namespace fok::x11
