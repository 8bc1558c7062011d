// AudioOutput on SDL2: every tone opens its own device on the default output,
// converts the mono float tone to the device's format through an
// SDL_AudioStream, and is pulled by SDL's audio thread while the caller waits
// until the tone's deadline at most. Closing a device waits for SDL's thread
// whatever the driver does, so the program calls this only through
// guard_output(), from a thread that may be left behind.
#include "audio/output_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fok::audio {
namespace {

// Frames per device buffer: small enough that the end of a tone is not late.
constexpr Uint16 k_buffer_frames = 1024;

std::string sdl_error_text() {
    const char* text = SDL_GetError();
    if (text == nullptr || *text == '\0') return "Unbekannter Audiofehler";
    return text;
}

// State shared between the caller and SDL's audio thread for one tone. The
// wave, the stream and the bookkeeping flags are touched only by the audio
// thread once the device runs; `done` is the one thing both sides see.
class Playback {
public:
    explicit Playback(SineWave wave) : wave_(std::move(wave)), chunk_(k_buffer_frames) {}

    const SineWave& wave() const { return wave_; }

    // Must happen before the device is unpaused.
    void attach(SDL_AudioStream* stream, Uint8 silence) {
        stream_ = stream;
        silence_ = silence;
    }

    static void SDLCALL callback(void* userdata, Uint8* out, int len) {
        static_cast<Playback*>(userdata)->fill(out, len);
    }

    // True once the device has been handed the tone's last sample; false if
    // `deadline` came first.
    bool wait_until_done(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return done_cv_.wait_until(lock, deadline, [this] { return done_; });
    }

private:
    void fill(Uint8* out, int len) {
        // SDL calls back only after the previous buffer went to the device, so
        // a buffer that carried the last samples is played out by now.
        if (tail_in_flight_) {
            tail_in_flight_ = false;
            signal_done();
        }
        while (!source_ended_ && SDL_AudioStreamAvailable(stream_) < len) pull_chunk();

        int got = SDL_AudioStreamGet(stream_, out, len);
        if (got < 0) got = 0;
        std::memset(out + got, silence_, static_cast<std::size_t>(len - got));

        if (source_ended_ && !signalled_ && !tail_in_flight_ && SDL_AudioStreamAvailable(stream_) == 0) {
            if (got > 0) {
                tail_in_flight_ = true;
            } else {
                signal_done();
            }
        }
    }

    void pull_chunk() {
        std::size_t n = 0;
        while (n < chunk_.size()) {
            const auto sample = wave_.next();
            if (!sample) {
                source_ended_ = true;
                break;
            }
            chunk_[n++] = *sample;
        }
        if (n > 0 && SDL_AudioStreamPut(stream_, chunk_.data(), static_cast<int>(n * sizeof(float))) != 0) {
            // The converter gave up: play what it already holds, then end, rather
            // than leave the caller waiting for samples that never come.
            source_ended_ = true;
        }
        if (source_ended_) SDL_AudioStreamFlush(stream_);
    }

    void signal_done() {
        signalled_ = true;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
    }

    SineWave wave_;
    SDL_AudioStream* stream_ = nullptr;
    Uint8 silence_ = 0;
    std::vector<float> chunk_;
    bool source_ended_ = false;
    bool tail_in_flight_ = false;
    bool signalled_ = false;

    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
};

struct StreamFree {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};
using StreamPtr = std::unique_ptr<SDL_AudioStream, StreamFree>;

// Closing joins SDL's audio thread, so after it the callback never runs again.
class DeviceHandle {
public:
    explicit DeviceHandle(SDL_AudioDeviceID id) : id_(id) {}
    ~DeviceHandle() {
        if (id_ != 0) SDL_CloseAudioDevice(id_);
    }
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    SDL_AudioDeviceID id() const { return id_; }

private:
    SDL_AudioDeviceID id_;
};

// The default device's own format where the driver can tell it, else a
// format that needs no conversion of the tone at all.
SDL_AudioSpec default_device_spec() {
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(nullptr, &spec, 0) != 0) spec = SDL_AudioSpec{};
    if (spec.freq <= 0) spec.freq = 44100;
    if (spec.format == 0) spec.format = AUDIO_F32SYS;
    if (spec.channels == 0) spec.channels = 1;
    return spec;
}

class SdlOutput final : public AudioOutput {
public:
    explicit SdlOutput(detail::FormatObserver on_open) : on_open_(std::move(on_open)) {}

    ~SdlOutput() override {
        if (subsystem_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    std::optional<OutputError> play_to_end(SineWave wave, Deadline give_up_at) override {
        std::lock_guard lock(mutex_);
        if (!start_subsystem()) return OutputError{OutputError::Stage::stream, sdl_error_text()};

        // Declared before the device so that the device is closed (its thread
        // joined) before the stream and the playback state go away.
        auto playback = std::make_unique<Playback>(std::move(wave));
        StreamPtr stream;

        SDL_AudioSpec want = default_device_spec();
        want.samples = k_buffer_frames;
        want.callback = &Playback::callback;
        want.userdata = playback.get();
        SDL_AudioSpec have{};
        DeviceHandle device(SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE));
        if (device.id() == 0) return OutputError{OutputError::Stage::stream, sdl_error_text()};

        stream.reset(SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(playback->wave().channels()),
                                        static_cast<int>(playback->wave().rate()), have.format, have.channels,
                                        have.freq));
        if (!stream) return OutputError{OutputError::Stage::sink, sdl_error_text()};

        if (on_open_) on_open_(detail::DeviceFormat{have.freq, have.channels, have.format, have.samples});

        const auto buffer_time =
            std::chrono::microseconds(std::int64_t{have.samples} * 1'000'000 / std::max(have.freq, 1));
        // A new device starts paused, so the callback has not run yet; unpausing
        // takes the device lock, which hands the attached state to its thread.
        playback->attach(stream.get(), have.silence);
        SDL_PauseAudioDevice(device.id(), 0);

        // A device that stopped pulling samples is a stall, never a success.
        // Closing it may hang in the driver after that: that is why the
        // program plays through guard_output().
        if (!playback->wait_until_done(give_up_at)) return OutputError{OutputError::Stage::stall, k_stall_text};
        // The device has the last buffer; give it time to reach the speaker.
        std::this_thread::sleep_for(2 * buffer_time);
        return std::nullopt;
    }

    void pause(std::chrono::milliseconds ms) override { std::this_thread::sleep_for(ms); }

private:
    // Audio is started apart from the window, and only when a tone is due, so
    // a broken driver costs a failed tone, never the window. A failed start is
    // tried again on the next tone. In the program this runs on the tone's
    // own thread (guard_output), so a driver that hangs while starting holds
    // only that thread; SDL 2's audio subsystem brings up no other subsystem,
    // so nothing the GUI thread uses is touched from here.
    bool start_subsystem() {
        if (subsystem_up_) return true;
        subsystem_up_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return subsystem_up_;
    }

    detail::FormatObserver on_open_;
    std::mutex mutex_;
    bool subsystem_up_ = false;
};

}  // namespace

namespace detail {

std::unique_ptr<AudioOutput> make_sdl_output(FormatObserver on_open) {
    return std::make_unique<SdlOutput>(std::move(on_open));
}

}  // namespace detail

std::unique_ptr<AudioOutput> make_audio_output() {
    return guard_output(detail::make_sdl_output({}));
}

}  // namespace fok::audio
