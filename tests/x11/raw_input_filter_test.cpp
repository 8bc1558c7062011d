// Which raw XI2 events count as input for the reader's serial (no display).
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/raw_input_filter.h"

namespace fok::x11 {
namespace {

TEST(RawInputFilter, PressAndReleaseCount) {
    RawInputFilter f;
    EXPECT_TRUE(f.key_press(38, false));
    EXPECT_TRUE(f.key_release(38));
    EXPECT_TRUE(f.key_press(38, false));  // a new press after the release
}

TEST(RawInputFilter, FlaggedRepeatDoesNotCount) {
    RawInputFilter f;
    EXPECT_TRUE(f.key_press(38, false));
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(f.key_press(38, true));
    EXPECT_TRUE(f.key_release(38));
}

TEST(RawInputFilter, UnflaggedPressOfAHeldKeyDoesNotCount) {
    RawInputFilter f;
    EXPECT_TRUE(f.key_press(38, false));
    EXPECT_FALSE(f.key_press(38, false));
    EXPECT_TRUE(f.key_press(50, false));  // another key does
    EXPECT_TRUE(f.key_release(38));
    EXPECT_TRUE(f.key_press(38, false));
}

TEST(RawInputFilter, ReleaseOfAKeyHeldBeforeStartCounts) {
    RawInputFilter f;
    EXPECT_TRUE(f.key_release(38));
}

TEST(RawInputFilter, OutOfRangeKeycodesCount) {
    RawInputFilter f;
    EXPECT_TRUE(f.key_press(300, false));
    EXPECT_TRUE(f.key_press(300, false));
    EXPECT_TRUE(f.key_release(-1));
}

TEST(RawInputFilter, MotionCountsOnlyWithANonzeroValuator) {
    RawInputFilter f;
    EXPECT_FALSE(f.motion(std::vector<double>{}));
    EXPECT_FALSE(f.motion(std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(f.motion(std::vector<double>{0.0, -1.0}));
    EXPECT_TRUE(f.motion(std::vector<double>{0.25}));
    EXPECT_TRUE(f.motion(std::vector<double>{0.0, 0.0, 120.0}));  // a smooth-scroll step
}

}  // namespace
}  // namespace fok::x11
