// The Windows fallback lookup under wine. Wine keeps its own fonts outside
// the font folder, which stays empty in a fresh prefix; the test puts wine's
// Tahoma (Debian's fonts-wine) there under its Windows name, as Windows has
// it, and asks for a character Tahoma has and the interface fonts' ranges
// leave out. What wine cannot show: Segoe UI Emoji and the CJK fonts, which
// only Windows ships.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <string>
#include <system_error>

#include "fonts/font_fallback.h"
#include "platform/win32/fonts_folder.h"

namespace fok {
namespace {

namespace fs = std::filesystem;

fs::path fonts_folder() {
    return fs::path(win32::fonts_folder());
}

bool face_has(const FontFace& face, char32_t c) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    bool has = false;
    FT_Face f = nullptr;
    if (FT_New_Face(library, face.file.c_str(), face.index, &f) == 0) {
        has = FT_Get_Char_Index(f, c) != 0;
        FT_Done_Face(f);
    }
    FT_Done_FreeType(library);
    return has;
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

TEST(FontFallbackWin32, FindsTheFontFolderFaceThatHasTheCharacter) {
    TahomaInFontFolder tahoma;
    ASSERT_TRUE(tahoma.present()) << "wine's Tahoma is missing: scripts/install-deps brings fonts-wine";
    FontFallback fallback;
    // Arabic letter alef: in Tahoma, outside the interface fonts' ranges.
    const auto alef = fallback.font_for_character(0x0627);
    ASSERT_TRUE(alef);
    EXPECT_NE(alef->file.find("tahoma.ttf"), std::string::npos) << alef->file;
    EXPECT_TRUE(face_has(*alef, 0x0627));
    EXPECT_EQ(fallback.font_for_character(0x0627), alef) << "a second ask gives another face";
    // No face here has these.
    EXPECT_EQ(fallback.font_for_character(0x4E2D), std::nullopt);
    EXPECT_EQ(fallback.font_for_character(0x1F600), std::nullopt);
}

TEST(FontFallbackWin32, AnEmptyFontFolderGivesNone) {
    std::error_code ec;
    if (fs::exists(fonts_folder() / "tahoma.ttf", ec)) GTEST_SKIP() << "the prefix has fonts of its own";
    FontFallback fallback;
    EXPECT_EQ(fallback.font_for_character(0x0627), std::nullopt);
}

}  // namespace
}  // namespace fok
