// Where the font atlas keeps each character, without the toolkit: our own
// emoji pictures at fixed private-use code points, characters above the
// toolkit's 16 bits (and a title's own private-use characters) in the
// private-use slots after them, everything else at its own code point. No
// text reaches a private-use code point but through these rules, so a
// title's own private-use characters never draw as our pictures.
// Also what the text fonts hold, which characters drawn text brought that
// are still to be looked up, and which no face has. The atlas asks these
// rules and does the building; a rebuild is due while characters are noted.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace fok {

// One of the emoji the program writes itself, drawn from our own picture.
struct OwnPicture {
    char32_t c;
    char32_t code;  // the private-use code point its glyph sits at
};

class GlyphSlots {
public:
    static constexpr std::array<OwnPicture, 4> k_own_pictures{{
        {0x1F634, 0xE000},  // sleeping face
        {0x1F4A4, 0xE001},  // zzz
        {0x1F389, 0xE002},  // party popper
        {0x1F496, 0xE003},  // sparkling heart
    }};
    // Other characters that need a slot take them from here on, while any
    // are left.
    static constexpr char32_t k_first_free_slot = 0xE004;
    static constexpr char32_t k_last_slot = 0xF8FF;
    // What a character the atlas cannot draw is drawn as.
    static constexpr char32_t k_replacement = 0xFFFD;

    // Above the 16 bits the toolkit's characters have; and the private-use
    // area, which our slots fill, so a title's own private-use characters
    // need one too.
    static constexpr bool needs_slot(char32_t c) { return c > 0xFFFF || (c >= 0xE000 && c <= 0xF8FF); }
    // Characters that never show on their own: variation selectors (the
    // emoji or text look of the character before), joiners, direction
    // marks, tags. With no shaping here they would only draw as fallback
    // glyphs.
    static constexpr bool is_invisible(char32_t c) {
        return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
               (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
    }

    // The text fonts start with Latin-1 (the interface is German), the
    // dashes, quotes, bullet and ellipsis of general punctuation, the euro
    // sign and the replacement character. Every other character comes in
    // when drawn text first carries it: whole scripts held in advance cost
    // megabytes of atlas nobody looks at.
    GlyphSlots();

    // Whether the built atlas's text font has a glyph at a 16-bit code point
    // (the toolkit answers; its own font may lack some characters the text
    // fonts were asked for).
    using BuiltHas = std::function<bool(char32_t)>;

    // Text as the atlas draws it, always well-formed UTF-8: our emoji and
    // every character with a slot become their private-use code points;
    // invisible characters go. A character the atlas lacks is drawn as
    // U+FFFD, never as itself: a private-use code point of a title may be
    // where one of our pictures or another character's glyph sits. It is
    // noted for the next rebuild, unless no face has it. Each byte that
    // starts no well-formed sequence becomes U+FFFD too.
    std::string drawable(std::string_view text, const BuiltHas& built_has);

    bool has_noted() const { return !noted_.empty(); }
    // The noted characters in code point order, so that slots do not depend
    // on hashing; they are forgotten here.
    std::vector<char32_t> take_noted();

    // `c` may join the text fonts: it needs no slot and they do not hold it
    // yet. The interface face is asked once; should the builder still miss
    // it, the other faces are asked next time.
    bool may_join_text_fonts(char32_t c) const { return !needs_slot(c) && text_chars_.count(c) == 0; }
    void join_text_fonts(char32_t c) { text_chars_.insert(c); }

    // Where a glyph of another face for `c` is kept: `c` itself, or the next
    // free slot. None when `c` needs a slot and none is left; `c` is then
    // lacking, like a character no face has.
    std::optional<char32_t> place(char32_t c);
    // No face has `c`: it is not noted again.
    void mark_lacking(char32_t c) { lacking_.insert(c); }

    // The characters of the text fonts as runs of consecutive code points,
    // in order, as the builder takes them.
    std::vector<std::pair<char32_t, char32_t>> text_runs() const;

private:
    // The characters the text fonts hold (16-bit, none in a slot), in order.
    std::set<char32_t> text_chars_;
    std::unordered_map<char32_t, char32_t> slots_;  // characters kept at a private-use code point
    char32_t next_slot_ = k_first_free_slot;
    std::unordered_set<char32_t> noted_;
    std::unordered_set<char32_t> lacking_;  // no face has them, or no slot was left
};

}  // namespace fok
