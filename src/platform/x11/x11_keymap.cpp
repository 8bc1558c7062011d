// keysym -> Windows virtual-key code for the reported key set (see x11_keymap.h).
#include "platform/x11/x11_keymap.h"

#include <X11/keysym.h>

namespace fok::x11 {

std::optional<std::uint8_t> keysym_to_vk(unsigned long level0, unsigned long level1) {
    // Keypad digits and decimal point by their Num Lock level, so that the
    // key gives one code whatever the Num Lock state.
    if (level1 >= XK_KP_0 && level1 <= XK_KP_9) return std::uint8_t(0x60 + (level1 - XK_KP_0));
    if (level1 == XK_KP_Decimal) return std::uint8_t(0x6E);
    // German keypad: the decimal key's Num Lock level is a comma.
    if (level0 == XK_KP_Delete && level1 == XK_KP_Separator) return std::uint8_t(0x6E);

    const unsigned long k = level0;
    if (k >= XK_a && k <= XK_z) return std::uint8_t(0x41 + (k - XK_a));
    if (k >= XK_A && k <= XK_Z) return std::uint8_t(0x41 + (k - XK_A));
    if (k >= XK_0 && k <= XK_9) return std::uint8_t(0x30 + (k - XK_0));
    if (k >= XK_KP_0 && k <= XK_KP_9) return std::uint8_t(0x60 + (k - XK_KP_0));
    if (k >= XK_F1 && k <= XK_F20) return std::uint8_t(0x70 + (k - XK_F1));

    switch (k) {
        case XK_BackSpace:
            return 0x08;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return 0x09;
        case XK_Return:
        case XK_KP_Enter:
            return 0x0D;
        case XK_Caps_Lock:
            return 0x14;
        case XK_Escape:
            return 0x1B;
        case XK_space:
            return 0x20;
        case XK_Prior:
            return 0x21;
        case XK_Next:
            return 0x22;
        case XK_End:
            return 0x23;
        case XK_Home:
            return 0x24;
        case XK_Left:
            return 0x25;
        case XK_Up:
            return 0x26;
        case XK_Right:
            return 0x27;
        case XK_Down:
            return 0x28;
        case XK_Insert:
            return 0x2D;
        case XK_Delete:
            return 0x2E;
        case XK_Super_L:
            return 0x5B;
        case XK_Super_R:
            return 0x5C;
        case XK_KP_Multiply:
            return 0x6A;
        case XK_KP_Add:
            return 0x6B;
        case XK_KP_Subtract:
            return 0x6D;
        case XK_KP_Decimal:
            return 0x6E;
        case XK_KP_Divide:
            return 0x6F;
        case XK_KP_Equal:
            return 0x92;
        case XK_Shift_L:
            return 0xA0;
        case XK_Shift_R:
            return 0xA1;
        case XK_Control_L:
            return 0xA2;
        case XK_Control_R:
            return 0xA3;
        case XK_Alt_L:
        case XK_Meta_L:
            return 0xA4;
        case XK_Alt_R:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift:
            return 0xA5;  // AltGr is the right Alt key on Windows
        // Punctuation, US layout.
        case XK_semicolon:
            return 0xBA;  // VK_OEM_1
        case XK_equal:
            return 0xBB;  // VK_OEM_PLUS
        case XK_comma:
            return 0xBC;  // VK_OEM_COMMA
        case XK_minus:
            return 0xBD;  // VK_OEM_MINUS
        case XK_period:
            return 0xBE;  // VK_OEM_PERIOD
        case XK_slash:
            return 0xBF;  // VK_OEM_2
        case XK_grave:
            return 0xC0;  // VK_OEM_3
        case XK_bracketleft:
            return 0xDB;  // VK_OEM_4
        case XK_backslash:
            return 0xDC;  // VK_OEM_5
        case XK_bracketright:
            return 0xDD;  // VK_OEM_6
        case XK_apostrophe:
            return 0xDE;  // VK_OEM_7
        // Punctuation, German layout (the codes Windows' German layout gives).
        case XK_udiaeresis:
            return 0xBA;
        case XK_plus:
            return 0xBB;
        case XK_numbersign:
            return 0xBF;
        case XK_odiaeresis:
            return 0xC0;
        case XK_ssharp:
            return 0xDB;
        case XK_dead_circumflex:
        case XK_asciicircum:
            return 0xDC;
        case XK_dead_acute:
            return 0xDD;
        case XK_adiaeresis:
            return 0xDE;
        default:
            return std::nullopt;
    }
}

}  // namespace fok::x11
