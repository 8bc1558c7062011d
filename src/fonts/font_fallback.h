// Finds installed faces for characters the interface fonts lack: CJK,
// emoji, symbols, other scripts. Each character is looked up once; later
// asks for it are answered from memory. The system's font list is read at
// the first ask, not before. One implementation per system, picked by CMake
// (fontconfig/, win32/).
#pragma once

#include "fonts/font_face.h"

#include <memory>
#include <optional>
#include <unordered_map>

namespace fok {

class FontFallback {
public:
    FontFallback();
    ~FontFallback();
    FontFallback(const FontFallback&) = delete;
    FontFallback& operator=(const FontFallback&) = delete;

    // The face to draw `c` with, a colour face first for emoji; none when
    // no installed font has it.
    std::optional<FontFace> font_for_character(char32_t c);

private:
    // The system's answer for a character not asked before; per platform.
    std::optional<FontFace> look_up(char32_t c);

    struct State;
    std::unique_ptr<State> state_;
    std::unordered_map<char32_t, std::optional<FontFace>> answers_;
};

// Pictographs that have an emoji look of their own, for which a colour face
// comes before any monochrome one.
constexpr bool is_emoji(char32_t c) {
    return c >= 0x1F000 && c <= 0x1FAFF;
}

}  // namespace fok
