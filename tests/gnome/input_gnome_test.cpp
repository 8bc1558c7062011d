// The GNOME input reader against a real headless GNOME Shell
// (scripts/with-gnome), with real input through Mutter's remote desktop API.
// The reader knows only "active" and "idle", from Mutter's idle time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "gnome_test_support.h"
#include "platform/input.h"
#include "platform/linux/linux_backends.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::RemoteInput;
using test::wait_until;

class InputGnome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
        reader = gnome::make_input_reader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(input.started());
    }

    // Two readings in a row that are equal: while the user counts as active,
    // each reading differs from the one before.
    bool idle_now() {
        const MouseState first = reader->read_mouse();
        return reader->read_mouse() == first;
    }
    // Waits until the reader has learned that the last input is over 1 s old.
    bool settles() {
        return wait_until([&] { return idle_now(); }, 5000ms);
    }
    bool moves_from(const MouseState& before) {
        return wait_until([&] { return reader->read_mouse() != before; });
    }

    std::unique_ptr<InputReader> reader;
    RemoteInput input;
};

TEST_F(InputGnome, ReadingsStayEqualWithoutInput) {
    ASSERT_TRUE(settles());
    const MouseState idle = reader->read_mouse();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(reader->read_mouse(), idle) << "reading " << i;
        EXPECT_TRUE(reader->read_keys().empty());
    }
}

TEST_F(InputGnome, InputMakesReadingsDifferUntilIdleAgain) {
    const struct {
        const char* name;
        bool (*give)(RemoteInput&);
    } cases[] = {
        {"pointer motion", [](RemoteInput& in) { return in.move(7, 3); }},
        {"key tap", [](RemoteInput& in) { return in.tap(RemoteInput::k_space); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settles());
        const MouseState idle = reader->read_mouse();
        ASSERT_TRUE(c.give(input));
        EXPECT_TRUE(moves_from(idle));
        EXPECT_TRUE(settles()) << "never idle again after the input";
    }
}

TEST_F(InputGnome, AnInputBetweenTwoReadingsFarApartStillCounts) {
    ASSERT_TRUE(settles());
    const MouseState before = reader->read_mouse();
    ASSERT_TRUE(input.move(-4, 2));
    // No reading until the input is long over 1 s old: only the idle time
    // having gone down tells of it.
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(moves_from(before));
}

TEST_F(InputGnome, AsksTheShellNothingWhileTheUserRestsOrWorks) {
    // Readings come with every frame; the idle monitor runs on the shell's
    // main thread. Only the step into idle costs a call (the watch for the
    // next input, and the idle time behind it).
    ASSERT_TRUE(settles());
    test::CallCounter counter("org.gnome.Mutter.IdleMonitor");
    ASSERT_TRUE(counter.listening());
    for (int i = 0; i < 30; ++i) {
        reader->read_mouse();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(counter.calls("GetIdletime"), 0) << "while resting";
    EXPECT_EQ(counter.calls("AddUserActiveWatch"), 0) << "while resting";

    MouseState last = reader->read_mouse();
    int differing = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(input.move(1, 0));
        std::this_thread::sleep_for(100ms);
        const MouseState now = reader->read_mouse();
        if (now != last) ++differing;
        last = now;
    }
    EXPECT_GE(differing, 15) << "the work was not seen";
    EXPECT_EQ(counter.calls("GetIdletime"), 0) << "while working";
    EXPECT_EQ(counter.calls("AddUserActiveWatch"), 0) << "while working";

    ASSERT_TRUE(settles());
    EXPECT_EQ(counter.calls("AddUserActiveWatch"), 1);
    EXPECT_LE(counter.calls("GetIdletime"), 1);
}

TEST_F(InputGnome, AHeldKeyStillEndsInIdle) {
    ASSERT_TRUE(settles());
    const MouseState before = reader->read_mouse();
    ASSERT_TRUE(input.key(RemoteInput::k_shift_l, true));
    EXPECT_TRUE(moves_from(before)) << "the press was not seen";
    EXPECT_TRUE(settles()) << "a held key kept the user active";
    EXPECT_TRUE(input.key(RemoteInput::k_shift_l, false));
}

}  // namespace
}  // namespace fok
