// Where the system keeps the fonts the interface uses: a proportional face
// with wide coverage (Latin, Greek, Cyrillic, punctuation), its bold cut and
// a monospace face; and, for any other character, an installed face that
// has it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace fok {

struct FontFiles {
    std::string regular;
    std::string bold;  // may be empty: the regular face stands in
    std::string mono;  // may be empty: the regular face stands in
};

// None when no suitable font is installed.
std::optional<FontFiles> find_system_fonts();

// One face of a font file; `index` picks it inside a collection (.ttc).
struct FontFace {
    std::string file;
    int index = 0;
    bool operator==(const FontFace&) const = default;
};

// Finds installed faces for characters the interface fonts lack: CJK,
// emoji, symbols, other scripts. Each character is looked up once; later
// asks for it are answered from memory. The system's font list is read at
// the first ask, not before.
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
constexpr bool is_emoji(char32_t c) { return c >= 0x1F000 && c <= 0x1FAFF; }

}  // namespace fok
