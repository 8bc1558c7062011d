// The real Wayland input reader against a real compositor (headless sway,
// started by scripts/with-sway), with real input from a virtual keyboard
// (wtype). The reader knows only "active" and "idle" from the compositor's
// 1 s idle notification.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/desktop_backend.h"
#include "platform/input.h"
#include "wayland_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::wait_until;

class InputWayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
        ASSERT_EQ(DesktopSession().choice().backend, DesktopBackend::wayland)
            << DesktopSession().choice().fallback_note;
        reader = make_input_reader();
    }

    // Two readings in a row that are equal: while the user counts as active,
    // each reading differs from the one before.
    bool idle_now() {
        const MouseState first = reader->read_mouse();
        return reader->read_mouse() == first;
    }
    // Waits until the compositor has said idle (its timeout is 1 s).
    bool settles() {
        return wait_until([&] { return idle_now(); }, 5000ms);
    }

    std::unique_ptr<InputReader> reader;
};

TEST_F(InputWayland, ReadingsStayEqualWithoutInput) {
    ASSERT_TRUE(settles());
    const MouseState idle = reader->read_mouse();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(reader->read_mouse(), idle) << "reading " << i;
        EXPECT_TRUE(reader->read_keys().empty());
    }
}

TEST_F(InputWayland, TypingMakesReadingsDifferUntilIdleAgain) {
    ASSERT_TRUE(settles());
    const MouseState idle = reader->read_mouse();
    ASSERT_EQ(test::run({"wtype", "-k", "space"}), 0);
    EXPECT_TRUE(wait_until([&] { return reader->read_mouse() != idle; }));
    ASSERT_TRUE(settles()) << "the compositor never said idle after the input";
}

TEST_F(InputWayland, PointerMotionMakesReadingsDiffer) {
    ASSERT_TRUE(settles());
    const MouseState idle = reader->read_mouse();
    ASSERT_EQ(test::run(test::move_pointer(3, 50)), 0);
    EXPECT_TRUE(wait_until([&] { return reader->read_mouse() != idle; }));
    ASSERT_TRUE(settles()) << "the compositor never said idle after the motion";
}

TEST_F(InputWayland, AnInputBetweenTwoReadingsCountsEvenWhenIdleCameBack) {
    ASSERT_TRUE(settles());
    const MouseState before = reader->read_mouse();
    ASSERT_EQ(test::run({"wtype", "-k", "space"}), 0);
    // No reading while the compositor says resumed and, a second later, idle.
    std::this_thread::sleep_for(2500ms);
    EXPECT_NE(reader->read_mouse(), before);
}

TEST_F(InputWayland, AHeldKeyStillEndsInIdle) {
    ASSERT_TRUE(settles());
    const MouseState before = reader->read_mouse();
    Child held({"wtype", "-P", "Shift_L", "-s", "5000", "-p", "Shift_L"});
    ASSERT_TRUE(held.started());
    ASSERT_TRUE(wait_until([&] { return reader->read_mouse() != before; })) << "the press was not seen";
    ASSERT_TRUE(settles());
    EXPECT_TRUE(held.running()) << "the key was released before idle came; the test proves nothing";
}

}  // namespace
}  // namespace fok
