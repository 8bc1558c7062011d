// The one face opener against real FreeType and the fonts scripts/install-deps
// brings: a file and face index are opened once and kept, each key its own
// face, and what cannot be read is none, also when asked again.
#include "fonts/face_opener.h"
#include "platform/font_files.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fok {
namespace {

namespace fs = std::filesystem;

TEST(FaceOpener, EachFileAndIndexIsOneFaceKeptOpen) {
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    ASSERT_FALSE(files->mono.empty());
    FaceOpener faces;
    const FT_Face regular = faces.open(FontFace{files->regular, 0});
    ASSERT_NE(regular, nullptr);
    EXPECT_STREQ(regular->family_name, "DejaVu Sans");
    EXPECT_EQ(faces.open(FontFace{files->regular, 0}), regular) << "opened a second time";
    const FT_Face mono = faces.open(FontFace{files->mono, 0});
    ASSERT_NE(mono, nullptr);
    EXPECT_NE(mono, regular);
    EXPECT_STREQ(mono->family_name, "DejaVu Sans Mono");
    // The index is part of the key: a single-face file has no face 1, and
    // asking for it leaves face 0 as it was.
    EXPECT_EQ(faces.open(FontFace{files->regular, 1}), nullptr);
    EXPECT_EQ(faces.open(FontFace{files->regular, 0}), regular);
}

TEST(FaceOpener, WhatCannotBeReadIsNoneAndStaysNone) {
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    const fs::path dir = test::make_temp_dir();
    const fs::path not_a_font = dir / "not-a-font.ttf";
    std::ofstream(not_a_font) << "kein Font";
    FaceOpener faces;
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"missing file", (dir / "missing.ttf").string()},
        {"a file that is no font", not_a_font.string()},
        {"a folder", dir.string()},
        {"empty name", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(faces.open(FontFace{k.file, 0}), nullptr);
    }
    // A file once found broken is not opened again, even when it has become
    // readable since.
    fs::copy_file(files->regular, not_a_font, fs::copy_options::overwrite_existing);
    EXPECT_EQ(faces.open(FontFace{not_a_font.string(), 0}), nullptr);
    EXPECT_NE(FaceOpener().open(FontFace{not_a_font.string(), 0}), nullptr) << "a fresh opener reads it";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace fok
