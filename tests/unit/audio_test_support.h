// Helpers of the audio tests: a fake output that records every tone and pause
// in order and fails a chosen call.
#pragma once

#include "audio/audio.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fok::audio::testing {

struct Event {
    enum class Kind { tone, pause };
    Kind kind;
    float frequency = 0;          // tone
    Duration duration{};          // tone
    std::uint32_t total_samples = 0;  // tone
    std::chrono::milliseconds pause{0};
};

class FakeOutput final : public AudioOutput {
public:
    // play_to_end call number `call` (1-based) fails with `error`.
    void fail_on(int call, OutputError error) {
        fail_call_ = call;
        error_ = std::move(error);
    }

    std::optional<OutputError> play_to_end(SineWave wave) override {
        ++calls_;
        events.push_back(Event{Event::Kind::tone, wave.frequency, wave.total_duration(), wave.total_samples, {}});
        if (calls_ == fail_call_) return error_;
        return std::nullopt;
    }

    void pause(std::chrono::milliseconds ms) override {
        events.push_back(Event{Event::Kind::pause, 0, {}, 0, ms});
    }

    int tone_calls() const { return calls_; }

    std::vector<Event> events;

private:
    int calls_ = 0;
    int fail_call_ = 0;
    OutputError error_{OutputError::Stage::stream, ""};
};

}  // namespace fok::audio::testing
