// The random choices behind play_beep, open to tests: the sequence logic takes
// its random bits from a caller-supplied source, so both branches and every
// range bound can be driven deterministically.
#pragma once

#include "audio/audio.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace fok::audio::detail {

// How long each tone of the fixed melody lasts, and the silence after every
// tone of an alert; the deadlines play_beep hands the output follow them.
inline constexpr std::chrono::milliseconds k_melody_tone{300};
inline constexpr std::chrono::milliseconds k_pause_after_tone{10};

// Each call yields 64 uniformly distributed random bits.
using RandomBits = std::function<std::uint64_t()>;

// Heads when the 64 bits, read as an unsigned number, are below 2^63.
bool toss_coin(const RandomBits& bits);

// Uniform in [lo, hi], both inclusive (lo <= hi). Draws again rather than
// folding the top remainder, so no value is favoured.
std::uint64_t uniform_in(const RandomBits& bits, std::uint64_t lo, std::uint64_t hi);

// play_beep with an explicit source of randomness.
std::optional<std::string> play_beep(AudioOutput& out, const RandomBits& bits);

}  // namespace fok::audio::detail
