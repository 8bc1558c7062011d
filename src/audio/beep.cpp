// play_tone and play_beep: one tone on the output with its crash-log line on
// failure, and the alert sequence built from a coin toss.
#include "audio/audio.h"
#include "audio/beep_random.h"
#include "platform/crash_log.h"

#include <array>
#include <chrono>
#include <limits>
#include <random>
#include <span>
#include <utility>

namespace fok::audio {
namespace {

struct Tone {
    std::uint32_t frequency_hz;
    std::uint32_t duration_ms;
};

constexpr auto k_melody_tone_ms = static_cast<std::uint32_t>(detail::k_melody_tone.count());
constexpr std::array k_melody_1{Tone{1000, k_melody_tone_ms}, Tone{1500, k_melody_tone_ms}};
constexpr std::array<std::span<const Tone>, 1> k_melodies{std::span<const Tone>(k_melody_1)};

constexpr std::uint32_t k_min_tones = 1, k_max_tones = 4;
constexpr std::uint32_t k_min_frequency_hz = 200, k_max_frequency_hz = 2000;
constexpr std::uint32_t k_min_duration_ms = 100, k_max_duration_ms = 700;
using detail::k_pause_after_tone;

// One generator per thread, seeded from the OS: no fixed seed, and no state
// shared between threads.
std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return generator;
}

// The deadlines of one alert: each tone may end as late as the alert's start
// plus everything played and paused up to its end plus the grace, so slow
// tones use up the grace of the later ones and the whole alert never holds
// its caller longer than its own length plus the grace.
class AlertClock {
public:
    AlertClock() : budget_end_(std::chrono::steady_clock::now() + k_stall_grace) {}
    Deadline tone(std::uint32_t duration_ms) {
        budget_end_ += std::chrono::milliseconds(duration_ms);
        return budget_end_;
    }
    void paused(std::chrono::milliseconds ms) { budget_end_ += ms; }

private:
    Deadline budget_end_;
};

// Plays one tone and takes the pause after it; the error of a failed tone.
std::optional<std::string> tone_then_pause(AudioOutput& out, Tone tone, AlertClock& clock) {
    if (auto error = play_tone(out, tone.frequency_hz, tone.duration_ms, clock.tone(tone.duration_ms))) return error;
    out.pause(k_pause_after_tone);
    clock.paused(k_pause_after_tone);
    return std::nullopt;
}

}  // namespace

namespace detail {

bool toss_coin(const RandomBits& bits) {
    return bits() < (std::uint64_t{1} << 63);
}

std::uint64_t uniform_in(const RandomBits& bits, std::uint64_t lo, std::uint64_t hi) {
    const std::uint64_t span = hi - lo;  // one less than the number of values
    if (span == std::numeric_limits<std::uint64_t>::max()) return bits();
    const std::uint64_t count = span + 1;
    // 2^64 mod count: that many values at the top of the range would make the
    // low results more likely, so they are drawn again.
    const std::uint64_t excess = (0 - count) % count;
    const std::uint64_t accept_below = 0 - excess;  // 2^64 - excess; 0 means "all"
    for (;;) {
        const std::uint64_t x = bits();
        if (excess == 0 || x < accept_below) return lo + x % count;
    }
}

std::optional<std::string> play_beep(AudioOutput& out, const RandomBits& bits) {
    AlertClock clock;
    if (toss_coin(bits)) {
        const auto melody = k_melodies[uniform_in(bits, 0, k_melodies.size() - 1)];
        for (const Tone& tone : melody) {
            if (auto error = tone_then_pause(out, tone, clock)) return error;
        }
        return std::nullopt;
    }
    const auto count = uniform_in(bits, k_min_tones, k_max_tones);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Frequency first, then duration: the order of the draws is fixed.
        const auto frequency = static_cast<std::uint32_t>(uniform_in(bits, k_min_frequency_hz, k_max_frequency_hz));
        const auto duration = static_cast<std::uint32_t>(uniform_in(bits, k_min_duration_ms, k_max_duration_ms));
        if (auto error = tone_then_pause(out, Tone{frequency, duration}, clock)) return error;
    }
    return std::nullopt;
}

}  // namespace detail

std::optional<std::string> play_tone(AudioOutput& out, std::uint32_t frequency_hz, std::uint32_t duration_ms) {
    const Deadline give_up_at =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms) + k_stall_grace;
    return play_tone(out, frequency_hz, duration_ms, give_up_at);
}

std::optional<std::string> play_tone(AudioOutput& out, std::uint32_t frequency_hz, std::uint32_t duration_ms,
                                     Deadline give_up_at) {
    auto error = out.play_to_end(SineWave(static_cast<float>(frequency_hz), duration_ms), give_up_at);
    if (!error) return std::nullopt;
    switch (error->stage) {
        case OutputError::Stage::stream:
            append_panic_log("Fehler beim Erstellen des Audio-Streams: " + error->text);
            break;
        case OutputError::Stage::sink:
            append_panic_log("Fehler beim Erstellen des Sinks: " + error->text);
            break;
        case OutputError::Stage::stall:
            append_panic_log("Fehler beim Abspielen des Tons: " + error->text);
            break;
    }
    return std::move(error->text);
}

std::optional<std::string> play_beep(AudioOutput& out) {
    std::mt19937_64& generator = thread_generator();
    return detail::play_beep(out, [&generator] { return generator(); });
}

}  // namespace fok::audio
