// The four emoji the program shows, as 64x64 RGBA PNGs compiled in from
// assets/emoji/ (rendered from Noto Color Emoji; see assets/README.md).
#pragma once

#include <cstddef>
#include <span>

namespace fok::embedded {

extern const unsigned char emoji_sleeping_png[];  // U+1F634
extern const std::size_t emoji_sleeping_png_size;
extern const unsigned char emoji_zzz_png[];  // U+1F4A4
extern const std::size_t emoji_zzz_png_size;
extern const unsigned char emoji_party_png[];  // U+1F389
extern const std::size_t emoji_party_png_size;
extern const unsigned char emoji_heart_png[];  // U+1F496
extern const std::size_t emoji_heart_png_size;

inline std::span<const unsigned char> emoji_sleeping() {
    return {emoji_sleeping_png, emoji_sleeping_png_size};
}
inline std::span<const unsigned char> emoji_zzz() {
    return {emoji_zzz_png, emoji_zzz_png_size};
}
inline std::span<const unsigned char> emoji_party() {
    return {emoji_party_png, emoji_party_png_size};
}
inline std::span<const unsigned char> emoji_heart() {
    return {emoji_heart_png, emoji_heart_png_size};
}

}  // namespace fok::embedded
