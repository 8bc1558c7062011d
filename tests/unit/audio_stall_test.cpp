// A device that stops taking samples, through guard_output() around the fake
// that stalls like one: the tone is given up at its deadline with its own
// error and crash-log line, later tones fail at once while the device still
// hangs and play again once it lets go, the grace spans the whole alert, and
// the target alert tells the user on the status line.
#include "app/activity_app.h"
#include "app/widgets/target.h"
#include "audio/audio.h"
#include "audio/beep_random.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace fok::audio {
namespace {

using namespace std::chrono_literals;
using test::FakeAudio;
using SteadyClock = std::chrono::steady_clock;

// Scripted bits that make play_beep take the melody: 1000 Hz then 1500 Hz,
// detail::k_melody_tone each.
detail::RandomBits melody_bits() {
    auto values = std::make_shared<std::deque<std::uint64_t>>(std::deque<std::uint64_t>{0, 0});
    return [values] {
        if (values->empty()) return std::uint64_t{0};
        const auto v = values->front();
        values->pop_front();
        return v;
    };
}

using detail::k_melody_tone;
constexpr auto k_pause = detail::k_pause_after_tone;

// Runs `call` on a thread of the test's and waits for it far longer than any
// deadline. A call that hangs ends the test program with a message rather
// than leaving the run to its time-out (the call still holds the test's
// objects, so the test cannot go on).
template <class F>
auto within_patience(F call) -> std::optional<decltype(call())> {
    using Result = decltype(call());
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    std::thread([promise, &call] { promise->set_value(call()); }).detach();
    if (future.wait_for(test::k_patience) != std::future_status::ready) {
        std::fprintf(stderr, "the call hung past %lld s\n", static_cast<long long>(test::k_patience.count()));
        std::abort();
    }
    return future.get();
}

const std::string k_stall_line = std::string("Fehler beim Abspielen des Tons: ") + k_stall_text + "\n";
const std::string k_stuck_line = std::string("Fehler beim Erstellen des Audio-Streams: ") + k_still_stuck_text + "\n";

TEST(StallGuard, GivesUpAStalledToneAtItsDeadlineAndLogsOneLine) {
    test::TempCwd cwd;
    auto fake = std::make_shared<FakeAudio>();
    fake->stall_on(1);
    auto out = guard_output(fake);

    const auto before = SteadyClock::now();
    const auto result = within_patience([&] { return detail::play_beep(*out, melody_bits()); });
    const auto after = SteadyClock::now();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::optional<std::string>(k_stall_text));
    ASSERT_TRUE(fake->wait_for_stall());

    // The first tone was handed over with the alert's grace, and given up
    // only when that had passed; no pause, no second tone.
    ASSERT_EQ(fake->events.size(), 1u);
    const auto deadline = fake->events[0].deadline;
    EXPECT_GE(deadline, before + k_melody_tone + k_stall_grace);
    EXPECT_LE(deadline, after);
    EXPECT_EQ(cwd.panic_log(), k_stall_line);

    EXPECT_TRUE(fake->release());
}

TEST(StallGuard, AStuckDeviceRefusesAtOnceUntilItLetsGo) {
    test::TempCwd cwd;
    auto fake = std::make_shared<FakeAudio>();
    fake->stall_on(1);
    auto out = guard_output(fake);

    ASSERT_TRUE(within_patience([&] { return play_tone(*out, 440, 100); }));
    ASSERT_TRUE(fake->wait_for_stall());

    // Still hanging: every further alert fails on its first tone, without
    // a word to the device, each with its own line.
    for (int i = 0; i < 2; ++i) {
        const auto again = within_patience([&] { return play_beep(*out); });
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, std::optional<std::string>(k_still_stuck_text));
    }
    EXPECT_EQ(fake->tone_calls(), 1);
    EXPECT_EQ(cwd.panic_log(), k_stall_line + k_stuck_line + k_stuck_line);

    // The driver lets the abandoned tone go: the next alert plays in full.
    ASSERT_TRUE(fake->release());
    ASSERT_TRUE(test::wait_until([&] {
        const auto tone = play_tone(*out, 440, 100);
        return !tone.has_value();
    }));
    const auto played = within_patience([&] { return detail::play_beep(*out, melody_bits()); });
    ASSERT_TRUE(played);
    EXPECT_EQ(*played, std::nullopt);
    EXPECT_EQ(fake->events.size(), 1u + 1u + 4u) << "the stalled tone, the first after it, then the melody";
}

// The grace belongs to the alert, not to each tone: a stall in its second
// tone is given up at the alert's start plus both tones, the pause between
// them and one grace.
TEST(StallGuard, TheSecondToneInheritsWhatIsLeftOfTheAlertsGrace) {
    test::TempCwd cwd;
    auto fake = std::make_shared<FakeAudio>();
    fake->stall_on(2);
    auto out = guard_output(fake);

    const auto result = within_patience([&] { return detail::play_beep(*out, melody_bits()); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::optional<std::string>(k_stall_text));
    ASSERT_TRUE(fake->wait_for_stall());
    ASSERT_EQ(fake->events.size(), 3u);
    EXPECT_EQ(fake->events[1].pause, k_pause);
    EXPECT_EQ(fake->events[2].deadline - fake->events[0].deadline, k_pause + k_melody_tone);
    EXPECT_EQ(cwd.panic_log(), k_stall_line);
    EXPECT_TRUE(fake->release());
}

TEST(StallGuard, PassesEveryOtherOutcomeOnAsItIs) {
    struct Case {
        const char* what;
        std::optional<OutputError> error;
        std::string log;
    };
    const Case cases[] = {
        {"success", std::nullopt, ""},
        {"no stream", OutputError{OutputError::Stage::stream, "kein Gerät"},
         "Fehler beim Erstellen des Audio-Streams: kein Gerät\n"},
        {"no sink", OutputError{OutputError::Stage::sink, "kein Sink"}, "Fehler beim Erstellen des Sinks: kein Sink\n"},
        {"the device's own stall", OutputError{OutputError::Stage::stall, "hängt"},
         "Fehler beim Abspielen des Tons: hängt\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempCwd cwd;
        auto fake = std::make_shared<FakeAudio>();
        if (c.error) fake->fail_on(1, *c.error);
        auto out = guard_output(fake);
        const auto result = within_patience([&] { return play_tone(*out, 1000, 300); });
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.error ? std::optional<std::string>(c.error->text) : std::nullopt);
        EXPECT_EQ(cwd.panic_log(), c.log);
        // A failed tone leaves the device usable: the next one reaches it.
        const auto next = within_patience([&] { return play_tone(*out, 1000, 300); });
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, std::nullopt);
        EXPECT_EQ(fake->tone_calls(), 2);
    }

    // The pause after a tone reaches the device's own pause.
    auto fake = std::make_shared<FakeAudio>();
    auto out = guard_output(fake);
    EXPECT_EQ(detail::play_beep(*out, melody_bits()), std::nullopt);
    ASSERT_EQ(fake->events.size(), 4u);
    EXPECT_EQ(fake->pauses, 2);
}

// Dropping the guard at exit neither waits for the stuck tone's thread nor
// frees the output under it: the thread keeps it until the driver lets go.
TEST(StallGuard, DroppingTheGuardLeavesAStuckToneItsOutput) {
    test::TempCwd cwd;
    auto fake = std::make_shared<FakeAudio>();
    fake->stall_on(1);
    std::weak_ptr<FakeAudio> watch = fake;
    auto out = guard_output(fake);
    ASSERT_TRUE(within_patience([&] { return play_tone(*out, 440, 100); }));
    ASSERT_TRUE(fake->wait_for_stall());

    FakeAudio* device = fake.get();
    fake.reset();
    ASSERT_TRUE(within_patience([&] {
        out.reset();
        return true;
    })) << "dropping the guard waited for the stuck tone";
    EXPECT_FALSE(watch.expired()) << "the output was freed under the stuck tone";

    // The fake is the stuck tone's alone now, and goes with it.
    device->let_go();
    EXPECT_TRUE(test::wait_until([&] { return watch.expired(); }, test::k_patience))
        << "the tone's thread never let go of its output";
}

// The alert of the target time: the user reads the stall on the status line,
// the target counts as reached, and the log has the one line.
TEST(TargetAlert, AStalledDeviceIsToldOnTheStatusLine) {
    test::TempCwd cwd;
    test::FakeSeams fakes;
    auto fake = std::make_shared<FakeAudio>();
    fake->stall_on(1);
    auto out = guard_output(fake);
    Seams seams = fakes.seams();
    ActivityApp app(Seams{seams.clock, seams.probe, seams.input, *out, seams.save_dialog, seams.textures,
                          seams.url_opener, seams.disk});
    app.target_time = Duration::from_secs(60);
    app.total_time = Duration::from_secs(61);
    test::FakeGui gui;
    gui.now = 42.0;

    ASSERT_TRUE(within_patience([&] {
        check_target_alert(app, gui);
        return true;
    }));
    EXPECT_TRUE(app.target_reached);
    EXPECT_EQ(app.status_message,
              std::optional<std::string>(std::string("Fehler beim Abspielen des Beeps: ") + k_stall_text));
    EXPECT_EQ(app.status_time, std::optional<double>(42.0));
    EXPECT_EQ(cwd.panic_log(), k_stall_line);

    // A new target while the device still hangs: told again, at once.
    app.target_reached = false;
    gui.now = 50.0;
    ASSERT_TRUE(within_patience([&] {
        check_target_alert(app, gui);
        return true;
    }));
    EXPECT_EQ(app.status_message,
              std::optional<std::string>(std::string("Fehler beim Abspielen des Beeps: ") + k_still_stuck_text));
    EXPECT_EQ(fake->tone_calls(), 1);
    EXPECT_TRUE(fake->release());
}

}  // namespace
}  // namespace fok::audio
