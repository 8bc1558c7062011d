// play_beep and play_tone against a recording fake output: the coin, the
// melody, the random ranges, the pauses and where a failure stops the beep.
#include "audio/audio.h"
#include "audio/beep_random.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <random>

namespace fok::audio {
namespace {

using Event = test::FakeAudio::Event;
using test::FakeAudio;
using namespace std::chrono_literals;

constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t k_half = std::uint64_t{1} << 63;

// Hands out a fixed list of 64-bit values and counts how many were taken.
struct ScriptedBits {
    std::deque<std::uint64_t> values;
    int taken = 0;

    detail::RandomBits source() {
        return [this] {
            ++taken;
            if (values.empty()) {
                ADD_FAILURE() << "more random bits drawn than scripted";
                return std::uint64_t{0};
            }
            const auto v = values.front();
            values.pop_front();
            return v;
        };
    }
};

// The largest 64-bit value the uniform draw over `count` values keeps: the
// top 2^64 mod count values would skew the result and must be drawn again.
std::uint64_t largest_kept(std::uint64_t count) {
    const unsigned __int128 two_64 = static_cast<unsigned __int128>(1) << 64;
    return static_cast<std::uint64_t>(two_64 - two_64 % count - 1);
}

TEST(Coin, HeadsExactlyBelowTwoToThe63) {
    struct Case {
        std::uint64_t bits;
        bool heads;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{k_half - 1, true}, Case{k_half, false},
                         Case{k_half + 1, false}, Case{k_max, false}}) {
        ScriptedBits bits{{c.bits}};
        EXPECT_EQ(detail::toss_coin(bits.source()), c.heads) << c.bits;
        EXPECT_EQ(bits.taken, 1);
    }
}

TEST(UniformIn, MapsScriptedBitsOntoTheRangeAndRedrawsTheSkewedTop) {
    struct Case {
        const char* what;
        std::uint64_t lo, hi;
        std::deque<std::uint64_t> bits;
        std::uint64_t expected;
        int draws;
    };
    const Case cases[] = {
        {"lowest bits give lo", 1, 4, {0}, 1, 1},
        {"four values divide 2^64: nothing redrawn", 1, 4, {k_max}, 4, 1},
        {"wraps modulo the count", 1, 4, {5}, 2, 1},
        {"frequency low bound", 200, 2000, {0}, 200, 1},
        {"frequency high bound", 200, 2000, {1800}, 2000, 1},
        {"largest kept value gives hi", 200, 2000, {largest_kept(1801)}, 2000, 1},
        {"one above it is drawn again", 200, 2000, {largest_kept(1801) + 1, 7}, 207, 2},
        {"the very top is drawn again", 100, 700, {k_max, k_max, 600}, 700, 3},
        {"a one-value range", 0, 0, {123456789}, 0, 1},
        {"the full 64-bit range", 0, k_max, {k_max - 3}, k_max - 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedBits bits{c.bits};
        EXPECT_EQ(detail::uniform_in(bits.source(), c.lo, c.hi), c.expected);
        EXPECT_EQ(bits.taken, c.draws);
    }
}

TEST(UniformIn, CoversEveryValueEvenlyWithARealGenerator) {
    std::mt19937_64 engine(12345);
    const detail::RandomBits bits = [&engine] { return engine(); };

    std::map<std::uint64_t, int> counts;
    constexpr int k_draws = 40'000;
    for (int i = 0; i < k_draws; ++i) ++counts[detail::uniform_in(bits, 1, 4)];
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts.begin()->first, 1u);
    EXPECT_EQ(counts.rbegin()->first, 4u);
    for (const auto& [value, n] : counts) EXPECT_NEAR(n, k_draws / 4, k_draws / 40) << value;

    std::uint64_t lowest = k_max, highest = 0;
    for (int i = 0; i < 200'000; ++i) {
        const auto v = detail::uniform_in(bits, 200, 2000);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, 200u);
    EXPECT_EQ(highest, 2000u);
}

struct PlayedTone {
    float frequency;
    std::uint32_t ms;
};

// Checks the strict alternation tone, 10 ms pause, tone, ... and returns the
// tones. `trailing_pause` is false when the last tone failed.
std::vector<PlayedTone> tones_of(const std::vector<Event>& events, bool trailing_pause = true) {
    std::vector<PlayedTone> tones;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (i % 2 == 0) {
            EXPECT_EQ(e.kind, Event::Kind::tone) << "event " << i;
            const std::uint64_t ms = e.duration.secs * 1000 + e.duration.nanos / 1'000'000;
            EXPECT_EQ(e.duration.nanos % 1'000'000, 0u);
            EXPECT_EQ(e.total_samples, static_cast<std::uint32_t>(ms * 44100 / 1000));
            tones.push_back(PlayedTone{e.frequency, static_cast<std::uint32_t>(ms)});
        } else {
            EXPECT_EQ(e.kind, Event::Kind::pause) << "event " << i;
            EXPECT_EQ(e.pause, 10ms);
        }
    }
    EXPECT_EQ(events.size() % 2 == 0, trailing_pause) << "events: " << events.size();
    return tones;
}

bool is_melody(const std::vector<PlayedTone>& tones) {
    return tones.size() == 2 && tones[0].frequency == 1000.0f && tones[0].ms == 300 && tones[1].frequency == 1500.0f &&
           tones[1].ms == 300;
}

void expect_in_random_ranges(const std::vector<PlayedTone>& tones) {
    EXPECT_GE(tones.size(), 1u);
    EXPECT_LE(tones.size(), 4u);
    for (const PlayedTone& t : tones) {
        EXPECT_GE(t.frequency, 200.0f);
        EXPECT_LE(t.frequency, 2000.0f);
        EXPECT_EQ(t.frequency, std::floor(t.frequency));
        EXPECT_GE(t.ms, 100u);
        EXPECT_LE(t.ms, 700u);
    }
}

TEST(PlayBeep, HeadsPlaysTheMelodyWithAPauseAfterEachTone) {
    for (const std::uint64_t coin : {std::uint64_t{0}, k_half - 1}) {
        for (const std::uint64_t pick : {std::uint64_t{0}, k_max}) {
            FakeAudio out;
            ScriptedBits bits{{coin, pick}};
            EXPECT_EQ(detail::play_beep(out, bits.source()), std::nullopt);
            const auto tones = tones_of(out.events);
            EXPECT_TRUE(is_melody(tones));
            EXPECT_EQ(out.events.size(), 4u);
            EXPECT_TRUE(bits.values.empty());
        }
    }
}

TEST(PlayBeep, TailsPlaysCountThenFrequencyThenDurationDraws) {
    const std::uint64_t top_freq = largest_kept(1801);
    const std::uint64_t top_ms = largest_kept(601);
    struct Case {
        const char* what;
        std::deque<std::uint64_t> bits;
        std::vector<PlayedTone> expected;
    };
    const Case cases[] = {
        {"one tone, lowest frequency, longest", {k_half, 0, 0, top_ms}, {{200.0f, 700}}},
        {"one tone, highest frequency, shortest", {k_max, 0, top_freq, 0}, {{2000.0f, 100}}},
        {"four tones",
         {k_half, 3, 0, 0, top_freq, top_ms, 800, 300, 1000, 200},
         {{200.0f, 100}, {2000.0f, 700}, {1000.0f, 400}, {1200.0f, 300}}},
        {"two tones", {k_half + 12345, 1, 1, 1, 2, 2}, {{201.0f, 101}, {202.0f, 102}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAudio out;
        ScriptedBits bits{c.bits};
        EXPECT_EQ(detail::play_beep(out, bits.source()), std::nullopt);
        const auto tones = tones_of(out.events);
        ASSERT_EQ(tones.size(), c.expected.size());
        for (std::size_t i = 0; i < tones.size(); ++i) {
            EXPECT_EQ(tones[i].frequency, c.expected[i].frequency) << "tone " << i;
            EXPECT_EQ(tones[i].ms, c.expected[i].ms) << "tone " << i;
        }
        EXPECT_TRUE(bits.values.empty()) << "bits left over: " << bits.values.size();
    }
}

TEST(PlayBeep, StopsAtTheFirstFailingToneWithoutAPause) {
    struct Case {
        const char* what;
        std::deque<std::uint64_t> bits;
        int failing_call;
        OutputError::Stage stage;
        std::size_t expected_events;
    };
    const Case cases[] = {
        {"melody, first tone", {0, 0}, 1, OutputError::Stage::stream, 1},
        {"melody, second tone", {0, 0}, 2, OutputError::Stage::sink, 3},
        {"random, first of four", {k_max, 3, 5, 5, 6, 6, 7, 7, 8, 8}, 1, OutputError::Stage::stream, 1},
        {"random, third of four", {k_max, 3, 5, 5, 6, 6, 7, 7, 8, 8}, 3, OutputError::Stage::sink, 5},
        {"random, last of four", {k_max, 3, 5, 5, 6, 6, 7, 7, 8, 8}, 4, OutputError::Stage::stream, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempCwd cwd;
        FakeAudio out;
        out.fail_on(c.failing_call, OutputError{c.stage, "kaputt"});
        ScriptedBits bits{c.bits};
        EXPECT_EQ(detail::play_beep(out, bits.source()), std::optional<std::string>("kaputt"));
        EXPECT_EQ(out.events.size(), c.expected_events);
        EXPECT_EQ(out.tone_calls(), c.failing_call);
        tones_of(out.events, /*trailing_pause=*/false);
        // One line for the one failed tone, of that tone's stage.
        EXPECT_EQ(cwd.panic_log(), c.stage == OutputError::Stage::stream
                                       ? "Fehler beim Erstellen des Audio-Streams: kaputt\n"
                                       : "Fehler beim Erstellen des Sinks: kaputt\n");
    }
}

// Over many seeds: the branch follows the first draw, every sequence obeys the
// rules, the coin is fair-ish and the tone count reaches both bounds.
TEST(PlayBeep, ManySeedsCoverBothBranchesAndAllTheRanges) {
    int melodies = 0;
    std::map<std::size_t, int> random_counts;
    constexpr int k_seeds = 2000;
    for (int seed = 0; seed < k_seeds; ++seed) {
        std::mt19937_64 engine(static_cast<std::uint64_t>(seed));
        std::mt19937_64 peek = engine;
        const bool heads = peek() < k_half;

        FakeAudio out;
        ASSERT_EQ(detail::play_beep(out, [&engine] { return engine(); }), std::nullopt);
        const auto tones = tones_of(out.events);
        if (heads) {
            ASSERT_TRUE(is_melody(tones)) << "seed " << seed;
            ++melodies;
        } else {
            expect_in_random_ranges(tones);
            ++random_counts[tones.size()];
        }
    }
    EXPECT_GT(melodies, k_seeds * 4 / 10);
    EXPECT_LT(melodies, k_seeds * 6 / 10);
    EXPECT_EQ(random_counts.size(), 4u);
    EXPECT_EQ(random_counts.begin()->first, 1u);
    EXPECT_EQ(random_counts.rbegin()->first, 4u);
}

TEST(PlayBeep, ThreadGeneratorIsSeededAndPlaysBothBranches) {
    int melodies = 0, randoms = 0;
    for (int i = 0; i < 400; ++i) {
        FakeAudio out;
        ASSERT_EQ(play_beep(out), std::nullopt);
        const auto tones = tones_of(out.events);
        if (is_melody(tones)) {
            ++melodies;
        } else {
            expect_in_random_ranges(tones);
            ++randoms;
        }
    }
    // Either branch missing in 400 fair tosses has a chance of about 2^-399.
    EXPECT_GT(melodies, 0);
    EXPECT_GT(randoms, 0);
}

TEST(PlayTone, HandsTheOutputTheRequestedWaveAndPassesSuccessOn) {
    struct Case {
        std::uint32_t hz, ms;
    };
    for (const Case c : {Case{1000, 300}, Case{200, 100}, Case{2000, 700}, Case{16'777'217, 1}}) {
        FakeAudio out;
        EXPECT_EQ(play_tone(out, c.hz, c.ms), std::nullopt);
        ASSERT_EQ(out.events.size(), 1u) << "play_tone itself never pauses";
        const Event& e = out.events[0];
        EXPECT_EQ(e.frequency, static_cast<float>(c.hz));
        EXPECT_EQ(e.duration, Duration::from_millis(c.ms));
        EXPECT_EQ(e.total_samples, c.ms * 44100 / 1000);
    }
}

}  // namespace
}  // namespace fok::audio
