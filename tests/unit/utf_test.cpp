// UTF-8 / UTF-16 / Latin-1 helpers, the 255-unit title cap and the one-line
// title (no display).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "utils/utf.h"

namespace fok {
namespace {

TEST(Utf, ValidUtf8) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("abc"));
    EXPECT_TRUE(is_valid_utf8("Grüße – 😀"));
    EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF
    EXPECT_TRUE(is_valid_utf8(std::string_view("a\0b", 3)));
}

TEST(Utf, CodePointsRoundTripAndStopAtBrokenSequences) {
    struct Case {
        std::string_view text;
        std::vector<char32_t> code_points;  // up to the first broken sequence
        std::size_t stop;                   // where reading stopped
    };
    const Case cases[] = {
        {"A\xC3\xA4\xE2\x98\x85\xF0\x9F\x98\x80", {0x41, 0xE4, 0x2605, 0x1F600}, 10},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}, 4},
        {"a\xED\xA0\x80"
         "b",
         {0x61},
         1},                        // encoded surrogate
        {"\xE4\xB8", {}, 0},        // cut
        {"x\xC0\xAFy", {0x78}, 1},  // overlong
    };
    for (const Case& c : cases) {
        std::vector<char32_t> got;
        std::string again;
        std::size_t i = 0;
        while (auto cp = next_code_point(c.text, i)) {
            got.push_back(*cp);
            append_utf8(again, *cp);
        }
        EXPECT_EQ(got, c.code_points) << c.text;
        EXPECT_EQ(i, c.stop) << c.text;
        EXPECT_EQ(again, c.text.substr(0, c.stop)) << c.text;
    }
}

TEST(Utf, InvalidUtf8) {
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\x80"));              // lone continuation
    EXPECT_FALSE(is_valid_utf8("\xC3"));              // cut
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(is_valid_utf8("\xE0\x80\xAF"));      // overlong
    EXPECT_FALSE(is_valid_utf8("\xF0\x80\x80\xAF"));  // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // encoded surrogate U+D800
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xC3\x28"));          // bad continuation
}

TEST(Utf, Utf8ToUtf16) {
    EXPECT_EQ(utf8_to_utf16("aä€😀"), std::u16string(u"aä€😀"));
    EXPECT_EQ(utf8_to_utf16("😀")->size(), 2u);
    EXPECT_EQ(utf8_to_utf16("ok \xFF"), std::nullopt);
    EXPECT_EQ(utf8_to_utf16(""), std::u16string());
}

TEST(Utf, Utf16ToUtf8RejectsUnpairedSurrogates) {
    EXPECT_EQ(utf16_to_utf8(u"aä€😀"), std::string("aä€😀"));
    const char16_t lone_high[] = {u'a', 0xD83D, u'b'};
    const char16_t lone_low[] = {u'a', 0xDE00};
    const char16_t high_at_end[] = {u'a', 0xD83D};
    const char16_t reversed[] = {0xDE00, 0xD83D};
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(lone_high, 3)), std::nullopt);
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(lone_low, 2)), std::nullopt);
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(high_at_end, 2)), std::nullopt);
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(reversed, 2)), std::nullopt);
}

TEST(Utf, RoundTripOfEveryScalarValue) {
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x3000 ? 1 : 97)) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::u16string u16;
        if (cp < 0x10000) {
            u16.push_back(static_cast<char16_t>(cp));
        } else {
            u16.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        const auto u8 = utf16_to_utf8(u16);
        ASSERT_TRUE(u8) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_TRUE(is_valid_utf8(*u8));
        ASSERT_EQ(utf8_to_utf16(*u8), u16) << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(Utf, Latin1ToUtf8) {
    EXPECT_EQ(latin1_to_utf8("Gr\xFC\xDF"
                             "e K\xF6ln \xA0\xFF"),
              "Grüße Köln \u00A0ÿ");
    EXPECT_EQ(latin1_to_utf8(""), "");
}

TEST(Utf, CapUtf16) {
    const std::u16string a300(300, u'a');
    EXPECT_EQ(cap_utf16(a300).size(), 255u);
    EXPECT_EQ(cap_utf16(u"short"), u"short");
    // Cut inside a surrogate pair: the lone high surrogate is dropped (mend).
    const std::u16string cut = std::u16string(254, u'b') + u"😀" + u"c";
    EXPECT_EQ(cap_utf16(cut), std::u16string(254, u'b'));
    // What GetWindowTextW hands back in a full buffer: 254 units + a high surrogate.
    const std::u16string full = std::u16string(254, u'b') + char16_t(0xD83D);
    EXPECT_EQ(cap_utf16(full), std::u16string(254, u'b'));
    // The pair fits exactly.
    const std::u16string fits = std::u16string(253, u'd') + u"😀" + u"e";
    EXPECT_EQ(cap_utf16(fits), std::u16string(253, u'd') + u"😀");
    // Shorter than the cap: left as it is, invalid or not.
    const std::u16string lone = std::u16string(10, u'x') + char16_t(0xD83D);
    EXPECT_EQ(cap_utf16(lone), lone);
    EXPECT_EQ(cap_utf16(u"abc", 2), u"ab");
}

TEST(Utf, CapUtf8AsUtf16MatchesTheUtf16Route) {
    const std::string cases[] = {
        "",
        "kurz",
        std::string(300, 'a'),
        std::string(255, 'a'),
        std::string(256, 'a'),
        std::string(254, 'b') + "😀c",
        std::string(253, 'd') + "😀e",
        std::string(254, 'd') + "😀",
        std::string(255, 'd') + "😀",
    };
    for (const std::string& s : cases) {
        const auto units = utf8_to_utf16(s);
        ASSERT_TRUE(units);
        EXPECT_EQ(cap_utf8_as_utf16(s), utf16_to_utf8(cap_utf16(*units))) << s.size();
    }
    std::string mixed;
    for (int i = 0; i < 200; ++i) mixed += (i % 3 == 0) ? "ä" : (i % 3 == 1) ? "€" : "😀";
    const auto units = utf8_to_utf16(mixed);
    ASSERT_TRUE(units);
    EXPECT_EQ(cap_utf8_as_utf16(mixed), utf16_to_utf8(cap_utf16(*units)));
}

TEST(Utf, CapUtf8AsUtf16Invalid) {
    EXPECT_EQ(cap_utf8_as_utf16("ab\xFF"), std::nullopt);
    EXPECT_EQ(cap_utf8_as_utf16(std::string(254, 'a') + "\xFF"), std::nullopt);
    // Beyond the kept part nothing is read.
    EXPECT_EQ(cap_utf8_as_utf16(std::string(255, 'a') + "\xFF"), std::string(255, 'a'));
    // A cut sequence at the end of a short text is invalid.
    EXPECT_EQ(cap_utf8_as_utf16("a\xF0\x9F"), std::nullopt);
    EXPECT_EQ(cap_utf8_as_utf16("abc", 2), "ab");
}

TEST(Utf, TitleFromUtf8IsNoneWhenNothingUsableIsLeft) {
    const struct {
        std::string name;
        std::optional<std::string> title;
    } cases[] = {
        {"", std::nullopt},
        {"Grüße 😀", "Grüße 😀"},
        {"ab\xFF", std::nullopt},
        // Only the kept part counts: a broken byte past the cap is no error.
        {std::string(255, 'a') + "\xFF", std::string(255, 'a')},
        {std::string(254, 'x') + "😀", std::string(254, 'x')},
        {"😀", "😀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title_from_utf8(c.name), c.title) << c.name.size();
    }
}

TEST(Utf, ForDisplayReplacesEachBrokenByte) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"Übersicht 😀.txt", "Übersicht 😀.txt"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\x80", r + r},          // overlong NUL
        {"\xED\xA0\x80", r + r + r},  // encoded surrogate
        {"x\xF0\x9F", "x" + r + r},   // cut at the end
        {"\xE4rger", r + "rger"},     // Latin-1 umlaut
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_for_display(c.in), c.out) << c.in;
}

TEST(Utf, OneLineTitleBlanksEachLineBreakingOrControlCharacter) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"line feed", "Zeile 1\nZeile 2", "Zeile 1 Zeile 2"},
        {"carriage return", "x\ry", "x y"},
        {"CR LF is two characters, two blanks", "a\r\nb", "a  b"},
        {"NUL in the middle", "x\0y"s, "x y"},
        {"tab", "Spalte\tSpalte", "Spalte Spalte"},
        {"first and last C0", "\x01x\x1F", " x "},
        {"escape sequence keeps its printable part", "\x1B[31mrot", " [31mrot"},
        {"DEL", "x\x7Fy", "x y"},
        {"next line U+0085", "x\xC2\x85y", "x y"},
        {"first C1 U+0080", "x\xC2\x80y", "x y"},
        {"CSI U+009B", "x\xC2\x9By", "x y"},
        {"last C1 U+009F", "x\xC2\x9Fy", "x y"},
        {"line separator U+2028", "oben\xE2\x80\xA8unten", "oben unten"},
        {"paragraph separator U+2029", "oben\xE2\x80\xA9unten", "oben unten"},
        {"only controls stay blanks", "\n\t\xE2\x80\xA8", "   "},
        // Neighbours of the ranges are text.
        {"tilde, no-break space, U+2027, U+202A", "~\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA",
         "~\xC2\xA0\xE2\x80\xA7\xE2\x80\xAA"},
        {"umlauts and emoji", "Grüße aus Köln – ÄÖÜ ß 😀🎉", "Grüße aus Köln – ÄÖÜ ß 😀🎉"},
        {"empty", "", ""},
        // Bytes that are not UTF-8 are nobody's line break: kept as they are,
        // and a real control right after them is still found.
        {"stray 0x85 byte", "x\x85y", "x\x85y"},
        {"invalid byte before LF", "a\xFF\n", "a\xFF "},
        {"cut sequence before LF", "a\xE2\x80\n", "a\xE2\x80 "},
        {"overlong NUL", "x\xC0\x80y", "x\xC0\x80y"},
    };
    for (const Case& c : cases) EXPECT_EQ(one_line_title(c.in), c.out) << c.what;
}

TEST(CutChars, NeverInsideASequence) {
    EXPECT_EQ(cut_chars("abc", 2), "ab");
    EXPECT_EQ(cut_chars("äöü", 2), "äö");
    EXPECT_EQ(cut_chars("a\xF0\x9F\x98\x80z", 2), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(cut_chars("kurz", 100), "kurz");
}

}  // namespace
}  // namespace fok
