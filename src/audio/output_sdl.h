// The SDL audio output with a hook that reports the format each device was
// opened in, so an end-to-end test can read raw samples the way the device
// wrote them. The program itself uses make_audio_output().
#pragma once

#include "audio/audio.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fok::audio::detail {

struct DeviceFormat {
    int rate = 0;  // frames per second
    int channels = 0;
    std::uint16_t sdl_format = 0;  // an SDL_AudioFormat value (AUDIO_F32LSB, ...)
    int buffer_frames = 0;         // frames the device asks for per callback
};

using FormatObserver = std::function<void(const DeviceFormat&)>;

// Like make_audio_output(); `on_open` (may be empty) is called on the caller's
// thread after every successful device open, before playback starts.
std::unique_ptr<AudioOutput> make_sdl_output(FormatObserver on_open);

}  // namespace fok::audio::detail
