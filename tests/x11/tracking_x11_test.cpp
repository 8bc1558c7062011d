// The tracking engine on real input: the real X11 input reader under Xvfb +
// openbox, the pointer moved through the X server as real programs move it,
// and the clock a fake one, so that "idle past the limit" takes no minute.
// Motion alone must end a pause and keep the user counted as active, and the
// window that came to the front during the pause is taken within a poll of
// the resume.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "app/frame.h"
#include "app/tracking/tracking.h"
#include "platform/input.h"
#include "support/fakes.h"
#include "x11_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using test::TestDisplay;
using test::wait_until;

struct Motion {
    const char* name;
    // Moves the pointer away from where it is and back again on the next
    // call, so every call is a real change of position.
    std::function<void(Display*, bool there)> move;
};

// gtest finds this by its name, for the messages of a failed case.
void PrintTo(const Motion& m, std::ostream* os) {
    *os << m.name;
}

const Motion k_motions[] = {
    // Remote desktops (VNC), tablets and automation.
    {"xtest_absolute",
     [](Display* d, bool there) { XTestFakeMotionEvent(d, -1, there ? 700 : 500, there ? 450 : 350, CurrentTime); }},
    // What a mouse looks like.
    {"xtest_relative",
     [](Display* d, bool there) {
         XTestFakeRelativeMotionEvent(d, there ? 9 : -9, 4 * (there ? 1 : -1), CurrentTime);
     }},
    // xdotool's mousemove and mouse-sharing tools: no raw input event at all.
    {"warped",
     [](Display* d, bool there) {
         XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, there ? 640 : 420, there ? 300 : 260);
     }},
};

class TrackingOnRealInput : public ::testing::TestWithParam<Motion> {
protected:
    void SetUp() override {
        ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
        reader = make_input_reader();
        ASSERT_NE(reader, nullptr);
        app = std::make_unique<ActivityApp>(
            Seams{fakes.clock, fakes.probe, *reader, fakes.audio, fakes.dialog, fakes.textures, fakes.url, fakes.disk});
        // Whatever input is still in flight from an earlier test has arrived.
        std::this_thread::sleep_for(200ms);
        step_after(100ms);
    }

    void step_after(std::chrono::milliseconds ms) {
        fakes.clock.advance_ms(static_cast<std::uint64_t>(ms.count()));
        tracking_step(*app);
    }
    void move() {
        GetParam().move(x.get(), there = !there);
        XSync(x.get(), False);
    }
    // Steps, 100 fake ms apart, until a step has seen the motion as
    // activity, for up to 5 real seconds.
    bool step_until_active() {
        return wait_until([&] {
            step_after(100ms);
            return !app->is_paused && app->last_activity == fakes.clock.t;
        });
    }

    TestDisplay x;
    test::FakeSeams fakes;
    std::unique_ptr<InputReader> reader;
    std::unique_ptr<ActivityApp> app;
    bool there = false;
};

TEST_P(TrackingOnRealInput, MotionAloneEndsAPauseAndKeepsCounting) {
    // Idle past the limit: paused.
    step_after(61s);
    ASSERT_TRUE(app->is_paused);
    // Without input it stays so, however often it is asked.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(50ms);
        step_after(1s);
    }
    ASSERT_TRUE(app->is_paused) << "input came from nowhere; the test would prove nothing";
    const Duration paused_total = app->total_time;

    move();
    ASSERT_TRUE(step_until_active()) << "pointer motion did not end the pause";

    // Moving now and then, never as long as the limit without: counting
    // goes on for four times 40 s, more than twice the limit.
    for (int i = 0; i < 4; ++i) {
        step_after(40s);
        ASSERT_FALSE(app->is_paused) << "paused after " << (i + 1) * 40 << " s of moving";
        move();
        ASSERT_TRUE(step_until_active()) << "motion " << i + 1 << " not seen";
    }
    EXPECT_GE(app->total_time.secs, paused_total.secs + 160);
}

// The frames come as the shell runs them while the input goes elsewhere: a
// second apart, or sooner when the tracking asks for its step by the next
// poll.
TEST_P(TrackingOnRealInput, ResumeTakesTheWindowThatCameDuringThePauseWithinAPoll) {
    const auto next_frame_gap = [&] {
        const std::optional<Duration> due = next_step_due(*app);
        return due && *due < k_longest_frame_gap ? *due : k_longest_frame_gap;
    };
    const auto frame_after = [&](Duration gap) {
        fakes.clock.advance(gap);
        tracking_step(*app);
    };
    while (!app->is_paused) frame_after(k_longest_frame_gap);
    fakes.probe.title = "Browser";
    for (int i = 0; i < 3; ++i) frame_after(k_longest_frame_gap);
    ASSERT_TRUE(app->is_paused);
    ASSERT_EQ(app->current_title, "Editor");
    const Duration at_pause = app->window_times.stored("Editor");

    move();
    // The motion has reached the reader (the X server's raw event comes on
    // the reader's own connection); the first frame after it resumes.
    ASSERT_TRUE(wait_until([&] { return reader->read_mouse() != app->mouse_snapshot; }))
        << "the reader never saw the motion";
    frame_after(next_frame_gap());
    ASSERT_FALSE(app->is_paused) << "the motion did not end the pause";
    ASSERT_EQ(app->current_title, "Editor");
    const Instant resumed = fakes.clock.t;
    for (int frame = 0; frame < 3 && app->current_title == "Editor"; ++frame) frame_after(next_frame_gap());
    EXPECT_EQ(app->current_title, "Browser");
    const Duration stretch = duration_between(resumed, app->segment_start);
    std::printf("the old title got %llu.%09u s after the resume\n", static_cast<unsigned long long>(stretch.secs),
                stretch.nanos);
    EXPECT_LE(stretch, checked_add(k_poll_interval, Duration::from_nanos(1)));
    EXPECT_EQ(app->window_times.stored("Editor"), checked_add(at_pause, stretch));
}

INSTANTIATE_TEST_SUITE_P(Pointer, TrackingOnRealInput, ::testing::ValuesIn(k_motions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fok
