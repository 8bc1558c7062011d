// The one face opener against real FreeType and the fonts scripts/install-deps
// brings: a file and face index are opened once and kept, each key its own
// face, what cannot be read is none, also when asked again, and a face closed
// lets go of its bytes.
#include "fonts/face_opener.h"
#include "platform/font_files.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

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

TEST(FaceOpener, AClosedMemoryFaceLetsGoOfItsBytesAndOpensAfresh) {
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    std::ifstream in(files->regular, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes->empty());
    const std::size_t size = bytes->size();
    const std::weak_ptr<const std::vector<std::uint8_t>> watched = bytes;
    FaceOpener faces;
    EXPECT_EQ(faces.bytes_held(), 0u);
    {
        const FontFace face{"in memory", 0, std::move(bytes)};
        ASSERT_NE(faces.open(face), nullptr);
        // A file face holds no bytes of its own.
        ASSERT_NE(faces.open(FontFace{files->mono, 0}), nullptr);
        EXPECT_EQ(faces.bytes_held(), size);
        faces.close(face);
    }
    EXPECT_EQ(faces.bytes_held(), 0u);
    EXPECT_TRUE(watched.expired()) << "the opener still holds the bytes";
    // Asked again, it is read afresh from what it is given now.
    std::ifstream again(files->regular, std::ios::binary);
    const FontFace reread{"in memory", 0,
                          std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(again),
                                                                            std::istreambuf_iterator<char>())};
    const FT_Face face = faces.open(reread);
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    EXPECT_EQ(faces.bytes_held(), size);
    // Closing what was never opened changes nothing.
    faces.close(FontFace{"never opened", 0});
    EXPECT_NE(faces.open(FontFace{files->mono, 0}), nullptr);
    EXPECT_EQ(faces.bytes_held(), size);
}

TEST(FaceOpener, ANameBeyondAsciiIsOpenedAndItsGlyphsRead) {
    // Read through the opener's own stream, not FreeType's file open, which
    // Windows would hand the name in its narrow encoding.
    const auto files = find_system_fonts();
    ASSERT_TRUE(files);
    const fs::path dir = test::make_temp_dir();
    const fs::path folder = dir / fs::path(u8"Schriften Jürgen");
    fs::create_directories(folder);
    const fs::path copy = folder / fs::path(u8"Größe ß.ttf");
    fs::copy_file(files->regular, copy);
    const std::u8string name = copy.u8string();
    FaceOpener faces;
    const FT_Face face = faces.open(FontFace{std::string(name.begin(), name.end()), 0});
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    ASSERT_EQ(FT_Set_Char_Size(face, 0, 16 * 64, 72, 72), 0);
    // A glyph far into the file: the stream is read past its first block.
    ASSERT_EQ(FT_Load_Char(face, 0x20AC, FT_LOAD_RENDER), 0);
    EXPECT_GT(face->glyph->bitmap.width, 0u);
    const std::u8string missing = (folder / fs::path(u8"fehlt ä.ttf")).u8string();
    EXPECT_EQ(faces.open(FontFace{std::string(missing.begin(), missing.end()), 0}), nullptr);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace fok
