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
    // `stall`: the device took the tone and did not finish it in time.
    enum class Stage { stream, sink, stall };
    Stage stage;
    std::string text;  // the output's own message
};

using Deadline = std::chrono::steady_clock::time_point;

// What a whole alert may take beyond its tones and pauses (opening and
// closing devices included) before the tone that is playing is given up.
inline constexpr std::chrono::milliseconds k_stall_grace{2000};

// The reason of a tone given up at its deadline, and of a tone refused
// because the device has not yet let go of one given up earlier.
inline constexpr const char* k_stall_text = "Das Audiogerät hängt, der Ton wurde abgebrochen";
inline constexpr const char* k_still_stuck_text = "Das Audiogerät hängt noch vom letzten Ton";

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens a stream on the default output device in its default format,
    // attaches a sink, appends the wave, blocks until the output has taken
    // its last sample, closes sink and stream. A device that has not taken
    // the last sample by `give_up_at` is a stall.
    virtual std::optional<OutputError> play_to_end(SineWave wave, Deadline give_up_at) = 0;
    // The pause after every tone.
    virtual void pause(std::chrono::milliseconds ms) = 0;
};

// SDL2 audio on the default device, behind guard_output(); the audio
// subsystem is started on first use, on the tone's own thread.
std::unique_ptr<AudioOutput> make_audio_output();

// Plays every tone of `inner` on a thread of its own, so that a driver that
// hangs anywhere (opening, playing, closing) holds the caller only until the
// tone's deadline: then the tone is abandoned with a stall error and its
// thread left to finish whenever the driver lets it. Until it has, the device
// counts as unusable and every tone fails at once (stage stream). Dropping
// the guard never waits for such a thread, and an `inner` one of them still
// holds is never destroyed by the guard.
std::unique_ptr<AudioOutput> guard_output(std::shared_ptr<AudioOutput> inner);

// Ends the process with `status`, once every output is dropped: as exit()
// does, unless a tone's thread is still stuck in the driver, which exit()
// could wait for forever; then only the standard streams are flushed first.
[[noreturn]] void end_process(int status);

// None on success, else the error's display text. Every failure also appends
// its line to the crash log. The tone may take its length plus k_stall_grace.
std::optional<std::string> play_tone(AudioOutput& out, std::uint32_t frequency_hz, std::uint32_t duration_ms);
// The same with the deadline given.
std::optional<std::string> play_tone(AudioOutput& out, std::uint32_t frequency_hz, std::uint32_t duration_ms,
                                     Deadline give_up_at);

// The alert: a fair coin picks the built-in melody or 1-4 random tones; 10 ms
// pause after every tone; stops at the first failing tone. The whole alert
// may take its tones and pauses plus k_stall_grace: each tone's deadline is
// the start of the alert plus the lengths of the tones up to it, the pauses
// before it and the grace.
std::optional<std::string> play_beep(AudioOutput& out);

}  // namespace fok::audio
