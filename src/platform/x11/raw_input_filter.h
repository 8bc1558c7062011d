// Decides which raw XInput2 events count as user input for the reader's
// event serial: presses and releases count, key auto-repeat does not, and a
// motion event counts only when some valuator is nonzero. No X connection.
#pragma once

#include <bitset>
#include <span>

namespace fok::x11 {

class RawInputFilter {
public:
    // A raw key press. Flagged repeats, and a press of a key already seen
    // going down, are auto-repeat and do not count. (Xvfb and Xorg send no raw
    // events for their software auto-repeat at all; other servers may send
    // flagged or unflagged repeats.) Button presses and releases, wheel
    // steps (buttons 4-7) included, always count and need no filter.
    bool key_press(int keycode, bool repeat_flag);
    bool key_release(int keycode);
    // Raw valuator values of a motion event: deltas for relative devices,
    // where all zero means nothing moved; positions for absolute devices.
    bool motion(std::span<const double> values);

private:
    std::bitset<256> keys_down_;
};

}  // namespace fok::x11
