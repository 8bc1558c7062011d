// SineWave: sample counts, the samples themselves, the end of the source and
// what it reports about itself.
#include "audio/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace fok::audio {
namespace {

std::vector<float> drain(SineWave& wave) {
    std::vector<float> out;
    while (auto s = wave.next()) out.push_back(*s);
    return out;
}

struct CountCase {
    std::uint32_t ms;
    std::uint32_t samples;
};

class SineWaveCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(SineWaveCount, YieldsMsTimes44Point1RoundedDown) {
    const auto [ms, samples] = GetParam();
    SineWave wave(440.0f, ms);
    EXPECT_EQ(wave.total_samples, samples);
    EXPECT_EQ(drain(wave).size(), samples);
}

INSTANTIATE_TEST_SUITE_P(Table, SineWaveCount,
                         ::testing::Values(CountCase{300, 13'230}, CountCase{100, 4'410}, CountCase{700, 30'870},
                                           CountCase{1, 44}, CountCase{0, 0}, CountCase{999, 44'055},
                                           CountCase{1000, 44'100},
                                           // The largest length whose ms * 44100 still fits 32 bits.
                                           CountCase{97'391, 4'294'943},
                                           // The product is 32-bit by definition, so one ms more wraps.
                                           CountCase{97'392, 19}));

TEST(SineWave, ReportsMonoAt44100WithTheRequestedDuration) {
    struct Case {
        std::uint32_t ms;
        Duration expected;
    };
    for (const Case c : {Case{300, Duration{0, 300'000'000}}, Case{100, Duration{0, 100'000'000}},
                         Case{1500, Duration{1, 500'000'000}}, Case{2000, Duration{2, 0}}, Case{0, Duration{0, 0}}}) {
        SCOPED_TRACE(c.ms);
        const SineWave wave(1000.0f, c.ms);
        EXPECT_EQ(wave.channels(), 1);
        EXPECT_EQ(wave.rate(), 44100u);
        EXPECT_EQ(wave.sample_rate, 44100u);
        EXPECT_EQ(wave.total_duration(), c.expected);
        EXPECT_EQ(wave.sample_index, 0u);
    }
}

TEST(SineWave, StartsAtZeroAndStaysWithinAmplitude) {
    for (const std::uint32_t f : {200u, 440u, 1000u, 1500u, 2000u, 11025u}) {
        SCOPED_TRACE(f);
        SineWave wave(static_cast<float>(f), 700);
        const auto samples = drain(wave);
        ASSERT_FALSE(samples.empty());
        EXPECT_EQ(samples.front(), 0.0f);
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::abs(s));
        EXPECT_LE(peak, 0.2f);
        // A full-length tone reaches its amplitude (not a silent or scaled-down wave).
        EXPECT_GT(peak, 0.199f);
    }
}

TEST(SineWave, EndIsReportedAgainAndAgain) {
    SineWave wave(1000.0f, 1);
    EXPECT_EQ(drain(wave).size(), 44u);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(wave.next().has_value());
    EXPECT_EQ(wave.sample_index, 44u);
}

TEST(SineWave, SamplesFollowTheSinglePrecisionRecipe) {
    // The phase of sample i is (f * 2pi_f32) * (i_f32 / 44100_f32), all in
    // float; the sample is 0.2f * sin of it. Rebuilt here step by step.
    const auto recipe = [](float f, std::uint32_t i) {
        const float two_pi = static_cast<float>(2.0 * std::numbers::pi);
        const float index = static_cast<float>(i);
        const float rate = 44100.0f;
        const float step = f * two_pi;
        const float time = index / rate;
        return 0.2f * std::sin(step * time);
    };
    for (const std::uint32_t f : {200u, 1000u, 1500u, 1999u}) {
        SineWave wave(static_cast<float>(f), 700);
        const auto samples = drain(wave);
        for (const std::uint32_t i : {0u, 1u, 2u, 11u, 44u, 441u, 1000u, 13'229u, 30'869u}) {
            SCOPED_TRACE(testing::Message() << f << " Hz, sample " << i);
            EXPECT_EQ(samples.at(i), recipe(static_cast<float>(f), i));
            // And it is the tone it claims to be: close to the exact sine.
            const double ideal = 0.2 * std::sin(2.0 * std::numbers::pi * f * i / 44100.0);
            EXPECT_NEAR(samples.at(i), ideal, 5e-4);
        }
    }
}

TEST(SineWave, SurvivesAMoveToAnotherOwnerMidway) {
    SineWave wave(1000.0f, 100);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(wave.next().has_value());
    SineWave moved = std::move(wave);
    EXPECT_EQ(moved.sample_index, 100u);
    EXPECT_EQ(drain(moved).size(), 4'410u - 100u);
}

}  // namespace
}  // namespace fok::audio
