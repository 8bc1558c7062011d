// The character map read from a font's bytes, against the faces
// scripts/install-deps brings and FreeType's own reading of the same table:
// every character FreeType maps lies in the ranges, the ranges claim next to
// nothing FreeType does not map, and a table cut short or lying about its
// sizes is read no further than it goes (the sanitizer build watches).
#include "fonts/character_map.h"
#include "fonts/face_opener.h"
#include "fonts/font_fallback.h"
#include "platform/font_files.h"

#include <gtest/gtest.h>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstdint>
#include <string>
#include <vector>

namespace fok {
namespace {

std::vector<std::uint8_t> cmap_of(FT_Face face) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, nullptr, &length) != 0) return {};
    std::vector<std::uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_cmap, 0, table.data(), &length) != 0) return {};
    return table;
}

std::uint64_t count_in(const std::vector<std::pair<char32_t, char32_t>>& ranges) {
    std::uint64_t n = 0;
    for (const auto& [first, last] : ranges) n += last - first + 1;
    return n;
}

TEST(CharacterMap, AgreesWithFreeTypeOnTheInstalledFaces) {
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    FontFallback fallback;
    const auto emoji = fallback.font_for_character(0x1F600);
    const auto chinese = fallback.font_for_character(0x4E2D);
    ASSERT_TRUE(emoji);
    ASSERT_TRUE(chinese);
    const FontFace faces[] = {{files->regular, 0}, {files->mono, 0}, *emoji, *chinese};
    FaceOpener opener;
    for (const FontFace& f : faces) {
        SCOPED_TRACE(f.file);
        FT_Face face = opener.open(f);
        ASSERT_NE(face, nullptr);
        const auto ranges = character_map_ranges(cmap_of(face));
        ASSERT_FALSE(ranges.empty());
        std::uint64_t mapped = 0;
        FT_UInt glyph = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
            ++mapped;
            ASSERT_TRUE(in_ranges(ranges, static_cast<char32_t>(c))) << "U+" << std::hex << c;
        }
        // Format 4 ranges may hold a few characters of glyph 0.
        EXPECT_LE(count_in(ranges), mapped + mapped / 50) << mapped << " mapped";
    }
}

TEST(CharacterMap, ACutOrLyingTableIsReadNoFurtherThanItGoes) {
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    FaceOpener opener;
    FT_Face face = opener.open(FontFace{files->regular, 0});
    ASSERT_NE(face, nullptr);
    const auto table = cmap_of(face);
    ASSERT_GT(table.size(), 64u);
    const auto whole = character_map_ranges(table);
    for (std::size_t size = 0; size < table.size(); size += 1 + size / 8) {
        const std::vector<std::uint8_t> cut(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size));
        for (const auto& [first, last] : character_map_ranges(cut)) {
            ASSERT_LE(first, last) << "cut at " << size;
        }
    }
    // Counts and offsets far beyond the table.
    std::vector<std::uint8_t> lying = table;
    lying[2] = lying[3] = 0xFF;  // number of subtables
    EXPECT_EQ(character_map_ranges(lying), whole) << "the subtables that are there still count";
    std::vector<std::uint8_t> far = {0, 0, 0, 1, 0, 3, 0, 10, 0x7F, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(character_map_ranges(far).empty());
}

TEST(CharacterMap, ReadsTheBestUnicodeSubtable) {
    // Header, two records: a symbol subtable (3,0) first, then a format 12
    // subtable (3,10) with two groups.
    const std::vector<std::uint8_t> table = {
        0, 0,  0,    2,                                    // version, two subtables
        0, 3,  0,    0,    0, 0, 0,    20,                 // symbol: not Unicode
        0, 3,  0,    10,   0, 0, 0,    20,                 // full repertoire
        0, 12, 0,    0,    0, 0, 0,    40,   0, 0, 0, 0,   // format 12, length, language
        0, 0,  0,    2,                                    // two groups
        0, 0,  0,    0x41, 0, 0, 0,    0x5A, 0, 0, 0, 1,   // A-Z
        0, 1,  0xF6, 0,    0, 1, 0xF6, 0x4F, 0, 0, 0, 27,  // the emoticons
    };
    const std::vector<std::pair<char32_t, char32_t>> expected = {{0x41, 0x5A}, {0x1F600, 0x1F64F}};
    EXPECT_EQ(character_map_ranges(table), expected);
    EXPECT_TRUE(in_ranges(expected, 0x1F600));
    EXPECT_TRUE(in_ranges(expected, 0x5A));
    EXPECT_FALSE(in_ranges(expected, 0x5B));
    EXPECT_FALSE(in_ranges(expected, 0x40));
    std::vector<std::uint8_t> symbol_only(table.begin(), table.begin() + 12);
    symbol_only[3] = 1;
    EXPECT_TRUE(character_map_ranges(symbol_only).empty());
}

}  // namespace
}  // namespace fok
