// The two ways the Windows fallback lookup has besides DirectWrite's own
// fallback: GDI's installed families, asked by their character maps and
// handed over as bytes, and the fixed file names of the fonts Windows ships.
// Apart from the lookup so each can be proven on its own.
#pragma once

#include "fonts/face_opener.h"
#include "fonts/font_face.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fok::win32 {

// Every family GDI enumerates. A family's character map is read (a small
// table) when a character is first looked for in it; the whole font only
// once it is known to have one asked for, and, when colour is asked for,
// only if it has a colour table. A font that cannot draw what it was read
// for is let go of at once (a collection can be tens of megabytes) unless
// it has drawn something before; one whose glyph does not load is not read
// again.
class GdiFaces {
public:
    GdiFaces();
    ~GdiFaces();
    GdiFaces(const GdiFaces&) = delete;
    GdiFaces& operator=(const GdiFaces&) = delete;

    // The first family whose face has a glyph for `c` that FreeType loads
    // (checked by opening it with `faces`); with `colour_only`, only a face
    // with colour glyphs.
    std::optional<FontFace> face_for(char32_t c, FaceOpener& faces, bool colour_only = false);

    // The families enumerated, in GDI's order; read at the first ask.
    std::vector<std::wstring> families();

    // The size of the font bytes kept for the families read so far.
    std::size_t bytes_held() const;

private:
    struct Family {
        std::wstring name;
        bool map_read = false;
        std::vector<std::pair<char32_t, char32_t>> ranges = {};  // from the character map, inclusive
        bool data_read = false;
        std::optional<FontFace> face = std::nullopt;
        bool colour_read = false;
        bool colour_table = false;    // has a table of colour glyphs of some kind
        bool colour_useless = false;  // has one, but FreeType sees no colour glyphs in it
        bool served = false;          // has been given for a character
    };
    void enumerate();
    bool may_have(Family& family, char32_t c);
    bool may_have_colour(Family& family);
    const std::optional<FontFace>& face_of(Family& family);
    void let_go(Family& family, FaceOpener& faces);

    void* dc_ = nullptr;  // the memory device context the fonts are selected into
    bool enumerated_ = false;
    std::vector<Family> families_;
};

// The fonts Windows ships for emoji, symbols, CJK and other scripts, by their
// file names in the font folder: what is left when the system answers none.
class NamedFontFiles {
public:
    // The first listed face present that has a glyph for `c`, a colour one
    // first for emoji.
    std::optional<FontFace> face_for(char32_t c, FaceOpener& faces);

private:
    struct Candidate {
        FontFace face;
        FT_Face ft = nullptr;  // owned by the opener
    };
    void load(FaceOpener& faces);
    bool loaded_ = false;
    std::vector<Candidate> emoji_;
    std::vector<Candidate> text_;
};

// Whether FreeType finds and loads a glyph for `c` in `face`: the glyph can
// be drawn.
bool draws(FT_Face face, char32_t c);

}  // namespace fok::win32
