// The atlas's rules for where each character goes, with no fonts and no
// toolkit: what drawn text becomes, what it notes for the next rebuild,
// which private-use slot a character gets, and what the text fonts hold.
#include "fonts/glyph_slots.h"
#include "utils/utf.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fok {
namespace {

std::string utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

// What the built atlas's text font holds, for drawable to ask.
GlyphSlots::BuiltHas built_with(std::set<char32_t> held) {
    return [held = std::move(held)](char32_t c) { return held.count(c) != 0; };
}

struct DrawableCase {
    const char* what;
    std::string text;
    std::set<char32_t> built;
    std::string drawn;
    std::vector<char32_t> noted;
};

TEST(GlyphSlots, TextBecomesWhatTheAtlasDraws) {
    const DrawableCase cases[] = {
        {"ASCII passes and notes nothing", "Hallo, Welt!", {}, "Hallo, Welt!", {}},
        {"characters the atlas holds pass", utf8(U"Grüße – 5 €"), {U'ü', U'ß', U'–', U'€'}, utf8(U"Grüße – 5 €"), {}},
        {"characters it lacks draw as U+FFFD and are noted in order",
         utf8(U"文中 ü"),
         {},
         utf8(U"\uFFFD\uFFFD \uFFFD"),
         {U'ü', U'中', U'文'}},
        {"our emoji become our pictures' code points", utf8(U"😴💤🎉💖"), {}, utf8(U"\uE000\uE001\uE002\uE003"), {}},
        {"above 16 bits: U+FFFD until it has a slot", utf8(U"😀!"), {}, utf8(U"\uFFFD!"), {0x1F600}},
        {"selectors, joiners, marks and tags draw nothing",
         utf8(U"😀\uFE0F a\u200Db\u200E\U000E0041\uFEFF"),
         {},
         utf8(U"\uFFFD ab"),
         {0x1F600}},
        // Powerline and Nerd Font symbols in terminal titles: private use,
        // where our pictures sit; even a built font that claims them at
        // their own code point is not asked.
        {"a title's own private-use characters are not our pictures",
         utf8(U"PUA \uE001 \uE000 \uE004 Ende"),
         {0xE000, 0xE001, 0xE004},
         utf8(U"PUA \uFFFD \uFFFD \uFFFD Ende"),
         {0xE000, 0xE001, 0xE004}},
        {"each stray byte becomes U+FFFD", "a\xFF\xC3z\x80", {}, utf8(U"a\uFFFD\uFFFDz\uFFFD"), {}},
        {"a cut sequence is one stray byte after another", "\xF0\x9F\x98", {}, utf8(U"\uFFFD\uFFFD\uFFFD"), {}},
        // What is left out must not join stray bytes into one of our code
        // points: EE 80 80 is U+E000, our sleeping face.
        {"stray bytes around an invisible character stay stray",
         "\xEE"
         "\xE2\x80\x8B"
         "\x80\x80",
         {},
         utf8(U"\uFFFD\uFFFD\uFFFD"),
         {}},
        {"an overlong form of a private-use character is stray bytes",
         "\xF0\x8E\x80\x81",
         {},
         utf8(U"\uFFFD\uFFFD\uFFFD\uFFFD"),
         {}},
    };
    for (const DrawableCase& k : cases) {
        SCOPED_TRACE(k.what);
        GlyphSlots slots;
        EXPECT_EQ(slots.drawable(k.text, built_with(k.built)), k.drawn);
        EXPECT_EQ(slots.has_noted(), !k.noted.empty());
        EXPECT_EQ(slots.take_noted(), k.noted);
        EXPECT_FALSE(slots.has_noted()) << "taken notes are forgotten";
        EXPECT_TRUE(slots.take_noted().empty());
    }
}

TEST(GlyphSlots, GlyphsOfOtherFacesKeepTheirPlaces) {
    GlyphSlots slots;
    const auto nothing = built_with({});
    struct Step {
        char32_t c;
        char32_t code;
    };
    const Step steps[] = {
        {0x4E2D, 0x4E2D},    // 16-bit: its own code point
        {0x1F600, 0xE004},   // the first slot after our pictures
        {0x1F601, 0xE005},   // the next one
        {0xE001, 0xE006},    // a title's own private-use character moves too
        {0x10FFFD, 0xE007},  // and so does plane 16's
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<unsigned>(s.c));
        EXPECT_EQ(slots.place(s.c), s.code);
    }
    // Drawn text now finds them, and notes nothing.
    EXPECT_EQ(slots.drawable(utf8(U"😀😁\uE001\U0010FFFD"), nothing), utf8(U"\uE004\uE005\uE006\uE007"));
    EXPECT_FALSE(slots.has_noted());
    // Our pictures keep theirs whatever else was placed.
    EXPECT_EQ(slots.drawable(utf8(U"🎉"), nothing), utf8(U"\uE002"));
}

// Our pictures are drawn for their emoji and nothing else: not for a
// title's own character at a picture's code point, before or after that
// character was looked up, found or given up on.
TEST(GlyphSlots, OurPicturesAreReachedOnlyThroughTheirEmoji) {
    const auto nothing = built_with({});
    const auto drawn = [](const std::string& s) {
        std::vector<char32_t> out;
        std::size_t i = 0;
        while (auto c = next_code_point(s, i)) out.push_back(*c);
        return out;
    };
    for (const OwnPicture& pic : GlyphSlots::k_own_pictures) {
        SCOPED_TRACE(static_cast<unsigned>(pic.code));
        GlyphSlots slots;
        const std::string own = utf8(std::u32string{pic.code});
        EXPECT_EQ(drawn(slots.drawable(utf8(std::u32string{pic.c}), nothing)), std::vector<char32_t>{pic.code});
        EXPECT_EQ(drawn(slots.drawable(own, nothing)), std::vector<char32_t>{GlyphSlots::k_replacement})
            << "not looked up yet";
        EXPECT_EQ(slots.take_noted(), std::vector<char32_t>{pic.code});
        slots.mark_lacking(pic.code);
        EXPECT_EQ(drawn(slots.drawable(own, nothing)), std::vector<char32_t>{GlyphSlots::k_replacement})
            << "no face has it";
        GlyphSlots found;
        const auto slot = found.place(pic.code);
        ASSERT_TRUE(slot);
        EXPECT_GE(*slot, GlyphSlots::k_first_free_slot) << "a face has it: a slot of its own";
        EXPECT_EQ(drawn(found.drawable(own, nothing)), std::vector<char32_t>{*slot});
    }
}

TEST(GlyphSlots, WhatNoFaceHasIsNotNotedAgain) {
    GlyphSlots slots;
    const auto nothing = built_with({});
    const std::string title = utf8(U"\u0378 \U0010FFFD");
    slots.drawable(title, nothing);
    const auto noted = slots.take_noted();
    ASSERT_EQ(noted, (std::vector<char32_t>{0x0378, 0x10FFFD}));
    for (char32_t c : noted) slots.mark_lacking(c);
    EXPECT_EQ(slots.drawable(title, nothing), utf8(U"\uFFFD \uFFFD"));
    EXPECT_FALSE(slots.has_noted());
}

TEST(GlyphSlots, WhenTheSlotsRunOutTheRestLack) {
    GlyphSlots slots;
    const char32_t free_slots = GlyphSlots::k_last_slot - GlyphSlots::k_first_free_slot + 1;
    for (char32_t i = 0; i < free_slots; ++i) {
        ASSERT_EQ(slots.place(0x20000 + i), GlyphSlots::k_first_free_slot + i);
    }
    const char32_t one_more = 0x20000 + free_slots;
    EXPECT_EQ(slots.place(one_more), std::nullopt);
    EXPECT_EQ(slots.drawable(utf8(std::u32string{one_more}), built_with({})), utf8(U"\uFFFD"));
    EXPECT_FALSE(slots.has_noted()) << "no slot left: not asked again";
    // 16-bit characters need no slot and still get their place.
    EXPECT_EQ(slots.place(0x4E2D), 0x4E2Du);
    // The last slot was given, and keeps its character.
    EXPECT_EQ(slots.drawable(utf8(std::u32string{0x20000 + free_slots - 1}), built_with({})),
              utf8(std::u32string{GlyphSlots::k_last_slot}));
}

TEST(GlyphSlots, TextFontsHoldTheirFirstRangesAndWhatJoins) {
    using Runs = std::vector<std::pair<char32_t, char32_t>>;
    GlyphSlots slots;
    EXPECT_EQ(slots.text_runs(), (Runs{{0x20, 0xFF}, {0x2010, 0x2027}, {0x20AC, 0x20AC}, {0xFFFD, 0xFFFD}}));
    const std::pair<char32_t, bool> may_join[] = {
        {U'A', false},     // held from the start
        {U'€', false},     // held from the start
        {0x0100, true},    // Latin Extended-A
        {0x4E2D, true},    // a Han ideograph the interface face might have
        {0xE123, false},   // private use: needs a slot
        {0x1F600, false},  // above 16 bits: needs a slot
    };
    for (const auto& [c, expected] : may_join) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(slots.may_join_text_fonts(c), expected);
    }
    slots.join_text_fonts(0x0100);
    slots.join_text_fonts(0x0102);
    EXPECT_FALSE(slots.may_join_text_fonts(0x0100)) << "held now";
    EXPECT_EQ(slots.text_runs(),
              (Runs{{0x20, 0x100}, {0x102, 0x102}, {0x2010, 0x2027}, {0x20AC, 0x20AC}, {0xFFFD, 0xFFFD}}));
    slots.join_text_fonts(0x0101);
    EXPECT_EQ(slots.text_runs(), (Runs{{0x20, 0x102}, {0x2010, 0x2027}, {0x20AC, 0x20AC}, {0xFFFD, 0xFFFD}}));
}

}  // namespace
}  // namespace fok
