// The atlas's rules for where characters go (see glyph_slots.h).
#include "fonts/glyph_slots.h"

#include "utils/utf.h"

#include <algorithm>

namespace fok {
namespace {

const std::pair<char32_t, char32_t> k_first_text_ranges[] = {
    {0x0020, 0x00FF}, {0x2010, 0x2027}, {0x20AC, 0x20AC}, {0xFFFD, 0xFFFD}};

// A title's own character at one of our pictures' code points needs a slot
// itself, so text can reach a picture only through the picture's emoji.
static_assert(std::all_of(GlyphSlots::k_own_pictures.begin(), GlyphSlots::k_own_pictures.end(),
                          [](const OwnPicture& p) {
                              return GlyphSlots::needs_slot(p.code) && p.code < GlyphSlots::k_first_free_slot;
                          }));

}  // namespace

GlyphSlots::GlyphSlots() {
    for (const auto& [first, last] : k_first_text_ranges) {
        for (char32_t c = first; c <= last; ++c) text_chars_.insert(c);
    }
}

std::string GlyphSlots::drawable(std::string_view text, const BuiltHas& built_has) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const auto cp = next_code_point(text, i);
        if (!cp) {
            // Replaced here, not left to the toolkit: its decoder would take
            // the bytes after a stray one differently, and what we leave
            // out (invisible characters) could join stray bytes into one of
            // our own code points.
            append_utf8(out, k_replacement);
            ++i;
            continue;
        }
        const char32_t c = *cp;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (is_invisible(c)) continue;
        const auto pic =
            std::find_if(k_own_pictures.begin(), k_own_pictures.end(), [c](const OwnPicture& p) { return p.c == c; });
        if (pic != k_own_pictures.end()) {
            append_utf8(out, pic->code);
            continue;
        }
        if (needs_slot(c)) {
            if (auto it = slots_.find(c); it != slots_.end()) {
                append_utf8(out, it->second);
                continue;
            }
            // Never the character itself: its code point may be one of our
            // pictures or another character's slot.
            if (lacking_.count(c) == 0) noted_.insert(c);
            append_utf8(out, k_replacement);
            continue;
        }
        if (!built_has(c)) {
            if (lacking_.count(c) == 0) noted_.insert(c);
            append_utf8(out, k_replacement);
            continue;
        }
        out.append(text.substr(start, i - start));
    }
    return out;
}

std::vector<char32_t> GlyphSlots::take_noted() {
    std::vector<char32_t> noted(noted_.begin(), noted_.end());
    std::sort(noted.begin(), noted.end());
    noted_.clear();
    return noted;
}

std::optional<char32_t> GlyphSlots::place(char32_t c) {
    if (!needs_slot(c)) return c;
    if (next_slot_ > k_last_slot) {
        lacking_.insert(c);
        return std::nullopt;
    }
    const char32_t code = next_slot_++;
    slots_.emplace(c, code);
    return code;
}

std::vector<std::pair<char32_t, char32_t>> GlyphSlots::text_runs() const {
    std::vector<std::pair<char32_t, char32_t>> runs;
    for (auto it = text_chars_.begin(); it != text_chars_.end();) {
        const char32_t first = *it;
        char32_t last = first;
        while (++it != text_chars_.end() && *it == last + 1) last = *it;
        runs.emplace_back(first, last);
    }
    return runs;
}

}  // namespace fok
