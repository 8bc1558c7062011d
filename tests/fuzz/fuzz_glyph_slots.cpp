// Drawn text through the atlas's slot rules, over rounds of the rebuild the
// atlas makes between frames (some characters no face has, some the
// interface face takes, some another face draws into a slot). Properties:
// valid UTF-8 of 16-bit code points out; each character of the text draws
// as itself, its slot or U+FFFD (an invisible one as nothing, a stray byte
// as U+FFFD), whole text as its characters one by one; our pictures only for
// their emoji: a code point not in our picture set never maps to a picture's
// slot, and a slot only to the character it was given to.
#include "fonts/glyph_slots.h"
#include "fuzz/fuzz_check.h"
#include "utils/utf.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using fok::GlyphSlots;
using fok::fuzz::require;

namespace {

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = fok::next_code_point(s, i);
        require(c.has_value(), "drawn text is valid UTF-8");
        out.push_back(*c);
    }
    return out;
}

const fok::OwnPicture* picture_at(char32_t code) {
    for (const auto& p : GlyphSlots::k_own_pictures) {
        if (p.code == code) return &p;
    }
    return nullptr;
}

bool is_picture_emoji(char32_t c) {
    return std::any_of(GlyphSlots::k_own_pictures.begin(), GlyphSlots::k_own_pictures.end(),
                       [c](const fok::OwnPicture& p) { return p.c == c; });
}

struct Atlas {
    GlyphSlots slots;
    std::set<char32_t> built;              // what the built text font has
    std::map<char32_t, char32_t> slot_of;  // slot code point -> its character

    Atlas() {
        for (const auto& [first, last] : slots.text_runs()) {
            for (char32_t c = first; c <= last; ++c) built.insert(c);
        }
    }
    GlyphSlots::BuiltHas built_has() const {
        return [this](char32_t c) { return built.count(c) != 0; };
    }

    // One character of the text (or one stray byte: none) and what it drew.
    void check_piece(std::optional<char32_t> c, const std::string& drawn) {
        const std::vector<char32_t> out = code_points(drawn);
        require(out.size() <= 1, "one character draws as at most one");
        if (!c) {
            require(out == std::vector<char32_t>{GlyphSlots::k_replacement}, "a stray byte draws as U+FFFD");
            return;
        }
        if (out.empty()) {
            require(GlyphSlots::is_invisible(*c), "only an invisible character draws as nothing");
            return;
        }
        const char32_t o = out.front();
        require(o <= 0xFFFF, "drawn code points fit the toolkit's 16 bits");
        if (const fok::OwnPicture* pic = picture_at(o)) {
            require(pic->c == *c, "a code point not in our picture set never maps to a picture's slot");
            return;
        }
        require(!is_picture_emoji(*c), "our emoji draw as our pictures");
        if (o >= 0xE000 && o <= 0xF8FF) {
            const auto it = slot_of.find(o);
            require(it != slot_of.end() && it->second == *c, "a slot draws only the character it was given to");
            return;
        }
        require(o == *c || o == GlyphSlots::k_replacement, "a character draws as itself or U+FFFD");
        if (o == *c && *c >= 0x80) require(built.count(*c) != 0, "a character drawn as itself is in the atlas");
    }

    void draw(std::string_view text) {
        const std::string whole = slots.drawable(text, built_has());
        std::string pieces;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            const auto c = fok::next_code_point(text, i);
            if (!c) ++i;
            const std::string drawn = slots.drawable(text.substr(start, i - start), built_has());
            check_piece(c, drawn);
            pieces += drawn;
        }
        require(whole == pieces, "text draws as its characters one by one");
    }

    // Between frames: each noted character is looked up.
    void rebuild(FuzzedDataProvider& in) {
        for (char32_t c : slots.take_noted()) {
            switch (in.ConsumeIntegralInRange(0, 2)) {
                case 0:  // no face has it
                    slots.mark_lacking(c);
                    break;
                case 1:  // the interface face has it
                    if (slots.may_join_text_fonts(c)) {
                        slots.join_text_fonts(c);
                        built.insert(c);
                        break;
                    }
                    [[fallthrough]];
                default:  // another face draws it
                    if (const auto code = slots.place(c)) {
                        if (GlyphSlots::needs_slot(c)) {
                            require(*code >= GlyphSlots::k_first_free_slot && *code <= GlyphSlots::k_last_slot,
                                    "a slot is in the free private-use range");
                            require(slot_of.emplace(*code, c).second, "a slot is given once");
                        } else {
                            require(*code == c, "a 16-bit character keeps its own code point");
                            built.insert(c);
                        }
                    }
                    break;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Atlas atlas;
    for (int round = 0; round < 4 && in.remaining_bytes() > 0; ++round) {
        const std::string text = in.ConsumeRandomLengthString(512);
        atlas.draw(text);
        atlas.rebuild(in);
        atlas.draw(text);
    }
    return 0;
}
