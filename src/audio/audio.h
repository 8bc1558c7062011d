// Module audio: the alert tones. SineWave is the sample source, play_tone
// plays one tone on a freshly opened default output, play_beep a short random
// sequence. The output device sits behind AudioOutput so the sequence logic is
// tested against a fake and the real SDL path end to end.
#pragma once

#include "utils/duration.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fok::audio {

// A finite mono sine tone, 44,100 samples per second, amplitude 0.2. The
// phase is recomputed from the index, so every tone starts at 0.
class SineWave {
public:
    SineWave(float frequency, std::uint32_t duration_ms);

    std::uint16_t channels() const { return 1; }
    std::uint32_t rate() const { return sample_rate; }
    Duration total_duration() const { return duration; }

    // The next sample, or none at the end (and ever after).
    std::optional<float> next();

    float frequency;
    std::uint32_t sample_rate = 44100;
    Duration duration;
    std::uint32_t sample_index = 0;
    std::uint32_t total_samples;
};

struct OutputError {
    enum class Stage { stream, sink };
    Stage stage;
    std::string text;  // the output's own message
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens a stream on the default output device in its default format,
    // attaches a sink, appends the wave, blocks until the output has taken
    // its last sample, closes sink and stream.
    virtual std::optional<OutputError> play_to_end(SineWave wave) = 0;
    // The pause after every tone.
    virtual void pause(std::chrono::milliseconds ms) = 0;
};

// SDL2 audio on the default device; the audio subsystem is started on first use.
std::unique_ptr<AudioOutput> make_audio_output();

// None on success, else the error's display text. A stream or sink failure
// also appends its line to the crash log.
std::optional<std::string> play_tone(AudioOutput& out, std::uint32_t frequency_hz, std::uint32_t duration_ms);

// The alert: a fair coin picks the built-in melody or 1-4 random tones; 10 ms
// pause after every tone; stops at the first failing tone.
std::optional<std::string> play_beep(AudioOutput& out);

}  // namespace fok::audio
