// SineWave: the sample source of one tone. The arithmetic stays in 32-bit
// floats on purpose, so every platform yields the very same samples.
#include "audio/audio.h"

#include <cmath>

namespace fok::audio {

SineWave::SineWave(float frequency_hz, std::uint32_t duration_ms)
    : frequency(frequency_hz),
      duration(Duration::from_millis(duration_ms)),
      // Unsigned 32-bit on purpose: the tone length is defined by this product.
      total_samples((duration_ms * 44100u) / 1000u) {}

std::optional<float> SineWave::next() {
    if (sample_index >= total_samples) return std::nullopt;
    // 2*pi rounded to single precision; the phase comes from the index, never
    // accumulated, so no drift and every tone starts at exactly 0.
    const float x = (frequency * 6.2831855f) * (static_cast<float>(sample_index) / static_cast<float>(sample_rate));
    ++sample_index;
    return 0.2f * std::sin(x);
}

}  // namespace fok::audio
