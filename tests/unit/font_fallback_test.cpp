// The fallback lookup against the real fontconfig and the fonts
// scripts/install-deps brings (DejaVu, Droid Sans Fallback, Noto Color
// Emoji); each answer is checked with FreeType, independently of the lookup.
#include "fonts/font_fallback.h"
#include "support/font_config.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <optional>
#include <string>

namespace fok {
namespace {

struct FaceFacts {
    bool has_char = false;
    bool colour = false;
};

std::optional<FaceFacts> open_and_ask(const FontFace& face, char32_t c) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return std::nullopt;
    std::optional<FaceFacts> facts;
    FT_Face f = nullptr;
    if (FT_New_Face(library, face.file.c_str(), face.index, &f) == 0) {
        facts = FaceFacts{FT_Get_Char_Index(f, c) != 0, FT_HAS_COLOR(f) != 0};
        FT_Done_Face(f);
    }
    FT_Done_FreeType(library);
    return facts;
}

struct Case {
    char32_t c;
    const char* what;
    bool found;
    bool colour;
};

TEST(FontFallback, FindsAFaceThatReallyHasTheCharacter) {
    const Case cases[] = {
        {0x4E2D, "Han ideograph", true, false},
        {0x30BF, "katakana", true, false},
        {0x05D0, "Hebrew letter", true, false},
        {0x2605, "black star", true, false},
        {0x1F600, "emoji, a colour face first", true, true},
        {0x1F389, "emoji", true, true},
        {0x10FFFD, "plane 16 private use", false, false},
        {0x0378, "unassigned", false, false},
    };
    FontFallback fallback;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto face = fallback.font_for_character(k.c);
        ASSERT_EQ(face.has_value(), k.found);
        if (!face) continue;
        const auto facts = open_and_ask(*face, k.c);
        ASSERT_TRUE(facts) << face->file << " cannot be opened";
        EXPECT_TRUE(facts->has_char) << face->file;
        EXPECT_EQ(facts->colour, k.colour) << face->file;
        EXPECT_EQ(fallback.font_for_character(k.c), face) << "a second ask gives another face";
    }
}

TEST(FontFallback, WithOnlyDejaVuEmojiAreMonochromeAndHanIsMissing) {
    test::FontConfigWith only_dejavu({"/usr/share/fonts/truetype/dejavu"});
    FontFallback fallback;
    EXPECT_EQ(fallback.font_for_character(0x4E2D), std::nullopt);
    const auto grin = fallback.font_for_character(0x1F600);
    ASSERT_TRUE(grin);
    EXPECT_NE(grin->file.find("DejaVu"), std::string::npos) << grin->file;
    const auto facts = open_and_ask(*grin, 0x1F600);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->has_char);
    EXPECT_FALSE(facts->colour);
}

TEST(FontFallback, WithoutFontsThereIsNone) {
    test::FontConfigWith no_fonts({});
    FontFallback fallback;
    EXPECT_EQ(fallback.font_for_character(U'A'), std::nullopt);
    EXPECT_EQ(fallback.font_for_character(0x1F600), std::nullopt);
}

}  // namespace
}  // namespace fok
