// Helpers of the audio tests: a fake output that records every tone and pause
// in order and fails a chosen call, and a scoped temporary working directory
// so crash-log lines land somewhere private.
#pragma once

#include "audio/audio.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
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

// Makes a fresh empty directory the working directory until destroyed.
class TempWorkingDir {
public:
    TempWorkingDir() : previous_(std::filesystem::current_path()) {
        std::random_device random;
        for (;;) {
            dir_ = std::filesystem::temp_directory_path() / ("fok-audio-" + std::to_string(random()));
            if (std::filesystem::create_directory(dir_)) break;
        }
        std::filesystem::current_path(dir_);
    }
    ~TempWorkingDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }

    // The crash log in this directory, empty if there is none.
    std::string panic_log() const {
        std::ifstream in(dir_ / "panic_log.txt", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

}  // namespace fok::audio::testing
