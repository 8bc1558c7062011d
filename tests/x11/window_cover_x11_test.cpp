// Whether our window is covered, told by the real X server under a real
// window manager: drawing stops only while another window hides all of it.
#include <gtest/gtest.h>

#include "platform/window_cover.h"
#include "x11_test_support.h"

namespace fok {
namespace {

using test::place;
using test::TestDisplay;

TEST(WindowCoverX11, CoveredOnlyWhileAnotherWindowHidesAllOfIt) {
    TestDisplay x;
    ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
    const Window ours = place(x, 100, 100, 300, 200);
    ASSERT_TRUE(x.map_and_wait(ours));
    const auto cover = watch_window_cover(ours);
    EXPECT_FALSE(cover->fully_covered());

    // Half of it hidden: still drawn.
    const Window half = place(x, 250, 50, 400, 400);
    ASSERT_TRUE(x.map_and_wait(half));
    ASSERT_TRUE(x.activate(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(cover->fully_covered());

    // All of it hidden.
    const Window whole = place(x, 0, 0, 800, 600);
    ASSERT_TRUE(x.map_and_wait(whole));
    ASSERT_TRUE(x.activate(whole));
    EXPECT_TRUE(test::wait_until([&] { return cover->fully_covered(); }));

    // Uncovered again, partly then entirely.
    XUnmapWindow(x.get(), whole);
    XSync(x.get(), False);
    EXPECT_TRUE(test::wait_until([&] { return !cover->fully_covered(); }));
    XUnmapWindow(x.get(), half);
    XSync(x.get(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(cover->fully_covered());

    // Raised above a cover: no longer covered.
    ASSERT_TRUE(x.map_and_wait(whole));
    ASSERT_TRUE(x.activate(whole));
    ASSERT_TRUE(test::wait_until([&] { return cover->fully_covered(); }));
    ASSERT_TRUE(x.activate(ours));
    EXPECT_TRUE(test::wait_until([&] { return !cover->fully_covered(); }));
}

TEST(WindowCoverX11, UnknownWindowIsNeverCovered) {
    TestDisplay x;
    ASSERT_NE(x.get(), nullptr);
    EXPECT_FALSE(watch_window_cover(0)->fully_covered());
    // A window id nobody owns: the watch stays quiet instead of failing.
    EXPECT_FALSE(watch_window_cover(0x7fffffff)->fully_covered());
}

}  // namespace
}  // namespace fok
