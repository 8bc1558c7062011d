// The Windows font lookups under wine, against the fonts wine serves: the
// host's, through fontconfig (fonts-dejavu-core, fonts-droid-fallback), seen
// by DirectWrite's system collection and by GDI. Every character of a title
// such as "Rechnung 12 € ★ ✓ Ω λ 😀 ß" must map to a face that really has
// it. The last resort, the fixed file names of the fonts Windows ships, is
// proven with wine's Tahoma (Debian's fonts-wine) put in the font folder
// under its Windows name; wine's font folder is empty otherwise.
#include <gtest/gtest.h>

#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "fonts/face_opener.h"
#include "fonts/font_fallback.h"
#include "fonts/win32/system_faces_win32.h"
#include "platform/font_files.h"
#include "platform/win32/system_fonts.h"
#include "utils/utf.h"

namespace fok {
namespace {

namespace fs = std::filesystem;

fs::path fonts_folder() {
    return fs::path(win32::fonts_folder());
}

std::string utf8_of(const std::wstring& s) {
    return utf16_to_utf8(std::u16string(s.begin(), s.end())).value_or("?");
}

// Asked of a FreeType of its own, not the lookup's, so a face the lookup
// merely believes in does not pass: the glyph is there and is drawn, in
// colour where the face has colour glyphs.
bool face_has(const FontFace& face, char32_t c) {
    FaceOpener opener;
    FT_Face f = opener.open(face);
    const FT_UInt index = f != nullptr ? FT_Get_Char_Index(f, c) : 0;
    if (index == 0) return false;
    if (FT_HAS_FIXED_SIZES(f) && FT_HAS_COLOR(f)) {
        if (FT_Select_Size(f, 0) != 0) return false;
    } else if (FT_Set_Char_Size(f, 0, 16 * 64, 72, 72) != 0) {
        return false;
    }
    if (FT_Load_Glyph(f, index, FT_LOAD_COLOR) != 0) return false;
    FT_GlyphSlot slot = f->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    return slot->bitmap.width > 0 && slot->bitmap.rows > 0;
}

std::string family_of(const FontFace& face) {
    FaceOpener opener;
    FT_Face f = opener.open(face);
    return f != nullptr && f->family_name != nullptr ? f->family_name : "";
}

struct Character {
    char32_t c;
    const char* name;
};

// A title's characters outside Latin-1, and ß, which a bitmap stand-in draws
// like β.
constexpr Character k_title_characters[] = {
    {0x20AC, "euro sign"},    {0x2605, "black star"},     {0x2713, "check mark"}, {0x03A9, "capital omega"},
    {0x03BB, "small lambda"}, {0x1F600, "grinning face"}, {0x00DF, "sharp s"},
};

TEST(FontFallbackWin32, EveryCharacterOfTheTitleMapsToAFaceThatHasIt) {
    FontFallback fallback;
    for (const Character& k : k_title_characters) {
        SCOPED_TRACE(k.name);
        const auto face = fallback.font_for_character(k.c);
        ASSERT_TRUE(face) << "no face for U+" << std::hex << static_cast<unsigned>(k.c);
        EXPECT_TRUE(face_has(*face, k.c)) << face->file << " #" << face->index;
        std::printf("U+%04X %s: %s #%d (%s)\n", static_cast<unsigned>(k.c), k.name, face->file.c_str(), face->index,
                    family_of(*face).c_str());
        EXPECT_EQ(fallback.font_for_character(k.c), face) << "a second ask gives another face";
    }
}

TEST(FontFallbackWin32, AFaceOnlyGdiServesIsHandedOverAsItsBytes) {
    // Chinese: wine's DirectWrite fallback maps no family to it, GDI
    // enumerates Droid Sans Fallback, which has it.
    FontFallback fallback;
    const auto face = fallback.font_for_character(0x4E2D);
    ASSERT_TRUE(face) << "fonts-droid-fallback missing?";
    EXPECT_TRUE(face->data) << face->file;
    EXPECT_TRUE(face_has(*face, 0x4E2D)) << face->file;
    std::printf("U+4E2D: %s #%d (%s)\n", face->file.c_str(), face->index, family_of(*face).c_str());
    // Unassigned code points: no face, and no stand-in that lacks them.
    EXPECT_EQ(fallback.font_for_character(0x0378), std::nullopt);
    EXPECT_EQ(fallback.font_for_character(0x10FFFD), std::nullopt);
}

TEST(DirectWriteWin32, TheSystemFallbackNamesALocalFileThatHasTheCharacter) {
    const win32::DirectWriteFonts& dwrite = win32::DirectWriteFonts::system();
    ASSERT_TRUE(dwrite.available());
    const std::wstring family = win32::message_font_family();
    ASSERT_FALSE(family.empty());
    for (const Character& k : k_title_characters) {
        SCOPED_TRACE(k.name);
        const auto file = dwrite.fallback_file(k.c, family);
        ASSERT_TRUE(file);
        const FontFace face{utf8_of(file->path), file->index};
        EXPECT_TRUE(fs::exists(fs::path(file->path))) << face.file;
        EXPECT_TRUE(face_has(face, k.c)) << face.file;
    }
    // A family the collection does not have is named by no file.
    EXPECT_EQ(dwrite.family_file(L"Keine Schrift dieses Namens", false), std::nullopt);
}

bool direct_write_loaded() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, L"dwrite.dll", &module) != 0;
}

TEST(DirectWriteWin32, StaysLoadedAfterTheInterfaceFontsAndALookUpAndAnswersAgain) {
    // DirectWrite's shared factory and what it starts for the process live on
    // after our last object: the DLL under them must stay.
    ASSERT_TRUE(find_system_fonts());
    EXPECT_TRUE(direct_write_loaded()) << "dwrite.dll let go of after the interface fonts were found";
    {
        FontFallback fallback;
        ASSERT_TRUE(fallback.font_for_character(0x20AC));
    }
    EXPECT_TRUE(direct_write_loaded()) << "dwrite.dll let go of after a look-up";
    FontFallback again;
    const auto star = again.font_for_character(0x2605);
    ASSERT_TRUE(star);
    EXPECT_FALSE(star->data) << star->file << ": not DirectWrite's answer";
    EXPECT_TRUE(face_has(*star, 0x2605)) << star->file;
}

TEST(GdiFacesWin32, EachCharacterComesFromAnEnumeratedFamilyAsBytes) {
    win32::GdiFaces gdi;
    ASSERT_FALSE(gdi.families().empty());
    FaceOpener faces;
    for (const Character& k : k_title_characters) {
        SCOPED_TRACE(k.name);
        const auto face = gdi.face_for(k.c, faces);
        ASSERT_TRUE(face);
        ASSERT_TRUE(face->data);
        EXPECT_TRUE(face_has(*face, k.c)) << face->file;
    }
    EXPECT_EQ(gdi.face_for(0x0378, faces), std::nullopt);
}

TEST(GdiFacesWin32, AnEmojiLookUpKeepsNoBytesOfAFamilyThatDidNotGiveIt) {
    // Under wine DirectWrite answers emoji in outlines, so every emoji asks
    // GDI's families for colour first. Among wine's families with the
    // character are DejaVu Sans (outlines) and Noto Color Emoji (PNG
    // pictures, which our FreeType has no codec for): neither gives a colour
    // glyph here, and neither may stay in memory for it.
    win32::GdiFaces gdi;
    FaceOpener faces;
    ASSERT_FALSE(gdi.families().empty());
    const auto started = std::chrono::steady_clock::now();
    const auto coloured = gdi.face_for(0x1F600, faces, true);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf("first colour look-up of U+1F600: %.1f ms, %zu bytes held by the GDI faces, %zu by the opener (%s)\n",
                ms, gdi.bytes_held(), faces.bytes_held(), coloured ? coloured->file.c_str() : "none");
    std::size_t given = 0;
    std::set<std::string> given_files;
    const auto count_given = [&](const std::optional<FontFace>& face) {
        if (face && face->data && given_files.insert(face->file).second) given += face->data->size();
    };
    count_given(coloured);
    if (coloured) {
        EXPECT_TRUE(face_has(*coloured, 0x1F600)) << coloured->file;
    }
    EXPECT_EQ(gdi.bytes_held(), given);
    EXPECT_EQ(faces.bytes_held(), given);
    // Asked again: the same answer, nothing read back in.
    EXPECT_EQ(gdi.face_for(0x1F600, faces, true), coloured);
    EXPECT_EQ(gdi.bytes_held(), given);
    // Any face: the outlines are still there to be had, and only theirs are
    // kept.
    const auto any = gdi.face_for(0x1F600, faces);
    ASSERT_TRUE(any);
    ASSERT_TRUE(any->data);
    EXPECT_TRUE(face_has(*any, 0x1F600)) << any->file;
    count_given(any);
    EXPECT_EQ(gdi.bytes_held(), given);
    EXPECT_EQ(faces.bytes_held(), given);
}

TEST(InterfaceFontsWin32, AreTheSystemsMessageFontFromItsOwnFile) {
    const std::wstring family = win32::message_font_family();
    ASSERT_FALSE(family.empty());
    const auto files = find_system_fonts();
    ASSERT_TRUE(files) << "no interface font: the toolkit's bitmap font would stand in";
    const FontFace regular{files->regular, 0};
    EXPECT_EQ(family_of(regular), utf8_of(family)) << files->regular;
    for (const Character& k : k_title_characters) {
        if (k.c > 0xFFFF) continue;  // emoji come from the fallback
        EXPECT_TRUE(face_has(regular, k.c)) << k.name << " in " << files->regular;
    }
    ASSERT_FALSE(files->bold.empty());
    EXPECT_NE(files->bold, files->regular);
    EXPECT_EQ(family_of(FontFace{files->bold, 0}), utf8_of(family)) << files->bold;
    ASSERT_FALSE(files->mono.empty());
    FaceOpener opener;
    FT_Face mono = opener.open(FontFace{files->mono, 0});
    ASSERT_NE(mono, nullptr) << files->mono;
    EXPECT_TRUE(FT_IS_FIXED_WIDTH(mono)) << files->mono;
}

// Run in an entry of its own with dwrite.dll switched off, as on a Windows
// that lacks it: GDI and the registry's font list answer alone.
TEST(WithoutDirectWriteWin32, GdiAndTheRegistryAnswerEveryCharacterAndTheInterfaceFonts) {
    const win32::DirectWriteFonts& dwrite = win32::DirectWriteFonts::system();
    ASSERT_FALSE(dwrite.available()) << "dwrite.dll was to be switched off (WINEDLLOVERRIDES=dwrite=d)";
    EXPECT_EQ(dwrite.fallback_file(0x20AC, L"DejaVu Sans"), std::nullopt);
    FontFallback fallback;
    for (const Character& k : k_title_characters) {
        SCOPED_TRACE(k.name);
        const auto face = fallback.font_for_character(k.c);
        ASSERT_TRUE(face);
        EXPECT_TRUE(face->data) << face->file << ": not from GDI";
        EXPECT_TRUE(face_has(*face, k.c)) << face->file;
    }
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    EXPECT_EQ(family_of(FontFace{files->regular, 0}), utf8_of(win32::message_font_family())) << files->regular;
    EXPECT_FALSE(files->bold.empty());
    FaceOpener opener;
    FT_Face mono = opener.open(FontFace{files->mono, 0});
    ASSERT_NE(mono, nullptr) << files->mono;
    EXPECT_TRUE(FT_IS_FIXED_WIDTH(mono)) << files->mono;
}

TEST(FaceOpenerWin32, AFontInAFolderNamedBeyondAsciiOpens) {
    // As per-user fonts live, under C:\Users\<name>\AppData\Local: the
    // name given to the opener is UTF-8, which Windows' narrow file calls do
    // not take.
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const fs::path folder = fs::path(temp) / L"Schriften J\u00fcrgen";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path copy = folder / L"Gr\u00f6\u00dfe.ttf";
    ASSERT_TRUE(fs::copy_file("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf", copy,
                              fs::copy_options::overwrite_existing, ec))
        << ec.message();
    const FontFace face{utf8_of(copy.wstring()), 0};
    EXPECT_TRUE(face_has(face, 0x20AC)) << face.file;
    EXPECT_EQ(family_of(face), "DejaVu Sans");
    fs::remove_all(folder, ec);
}

// Wine's Tahoma in the font folder for the test's duration.
class TahomaInFontFolder {
public:
    TahomaInFontFolder() : target_(fonts_folder() / "tahoma.ttf") {
        std::error_code ec;
        if (fs::exists(target_, ec)) return;  // a real one is left alone
        fs::create_directories(target_.parent_path(), ec);
        copied_ = fs::copy_file("Z:\\usr\\share\\wine\\fonts\\tahoma.ttf", target_, ec);
    }
    ~TahomaInFontFolder() {
        std::error_code ec;
        if (copied_) fs::remove(target_, ec);
    }
    TahomaInFontFolder(const TahomaInFontFolder&) = delete;
    TahomaInFontFolder& operator=(const TahomaInFontFolder&) = delete;
    bool present() const {
        std::error_code ec;
        return fs::exists(target_, ec);
    }

private:
    fs::path target_;
    bool copied_ = false;
};

TEST(NamedFontFilesWin32, FindsTheFontFolderFaceThatHasTheCharacter) {
    TahomaInFontFolder tahoma;
    ASSERT_TRUE(tahoma.present()) << "wine's Tahoma is missing: scripts/install-deps brings fonts-wine";
    win32::NamedFontFiles named;
    FaceOpener faces;
    // Arabic letter alef: in Tahoma, outside the interface fonts' ranges.
    const auto alef = named.face_for(0x0627, faces);
    ASSERT_TRUE(alef);
    EXPECT_NE(alef->file.find("tahoma.ttf"), std::string::npos) << alef->file;
    EXPECT_TRUE(face_has(*alef, 0x0627));
    // No listed face here has these.
    EXPECT_EQ(named.face_for(0x4E2D, faces), std::nullopt);
    EXPECT_EQ(named.face_for(0x1F600, faces), std::nullopt);
}

TEST(NamedFontFilesWin32, AnEmptyFontFolderGivesNone) {
    std::error_code ec;
    if (fs::exists(fonts_folder() / "tahoma.ttf", ec)) GTEST_SKIP() << "the prefix has fonts of its own";
    win32::NamedFontFiles named;
    FaceOpener faces;
    EXPECT_EQ(named.face_for(0x0627, faces), std::nullopt);
}

}  // namespace
}  // namespace fok
