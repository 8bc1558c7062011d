// The ICO reader and load_window_icon: the embedded icon's layout and pixels,
// bitmap entries built here (pixel order, masks, choice of the largest), and
// corrupt containers that must end in an error text, never a crash.
#include "utils/icon.h"
#include "app/look/window_icon.h"
#include "support/temp_cwd.h"
#include "utils/embedded.h"
#include "utils/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fok::DecodeResult;
using fok::RgbaImage;
using Bytes = std::vector<unsigned char>;
using Rgba = std::array<std::uint8_t, 4>;

const RgbaImage& image_of(const DecodeResult& r) {
    if (const auto* error = std::get_if<std::string>(&r)) ADD_FAILURE() << "decoder error: " << *error;
    static const RgbaImage empty;
    const auto* image = std::get_if<RgbaImage>(&r);
    return image != nullptr ? *image : empty;
}

Rgba pixel_at(const RgbaImage& image, int x, int y) {
    const auto i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

std::uint32_t u32_at(std::span<const unsigned char> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// A bitmap entry as icon editors write it: BITMAPINFOHEADER with doubled
// height, colour rows bottom-up (BGRA or BGR, rows padded to 4 bytes), then the
// AND mask. `pixels` and `transparent` are given top-down, as one reads them.
Bytes make_bitmap(int w, int h, int bit_count, const std::vector<Rgba>& pixels,
                  const std::vector<bool>& transparent = {}) {
    const int colour_stride = (w * bit_count + 31) / 32 * 4;
    const int mask_stride = (w + 31) / 32 * 4;
    Bytes out;
    put_u32(out, 40);
    put_u32(out, static_cast<std::uint32_t>(w));
    put_u32(out, static_cast<std::uint32_t>(2 * h));
    put_u16(out, 1);
    put_u16(out, static_cast<std::uint16_t>(bit_count));
    put_u32(out, 0);
    put_u32(out, static_cast<std::uint32_t>((colour_stride + mask_stride) * h));
    for (int i = 0; i < 4; ++i) put_u32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const std::size_t row_start = out.size();
        for (int x = 0; x < w; ++x) {
            const Rgba& p = pixels[static_cast<std::size_t>(y * w + x)];
            out.insert(out.end(), {p[2], p[1], p[0]});
            if (bit_count == 32) out.push_back(p[3]);
        }
        out.resize(row_start + static_cast<std::size_t>(colour_stride), 0);
    }
    for (int y = h - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(mask_stride), 0);
        for (int x = 0; x < w && !transparent.empty(); ++x) {
            if (transparent[static_cast<std::size_t>(y * w + x)])
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes solid_bitmap(int side, int bit_count, Rgba colour) {
    return make_bitmap(side, side, bit_count, std::vector<Rgba>(static_cast<std::size_t>(side * side), colour));
}

struct IcoImage {
    int dir_side;  // as the directory states it; 256 is written as 0
    int bit_count;
    Bytes data;
};

Bytes make_ico(const std::vector<IcoImage>& images) {
    Bytes out;
    put_u16(out, 0);
    put_u16(out, 1);
    put_u16(out, static_cast<std::uint16_t>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto& image : images) {
        const auto side = static_cast<unsigned char>(image.dir_side == 256 ? 0 : image.dir_side);
        out.insert(out.end(), {side, side, 0, 0});
        put_u16(out, 1);
        put_u16(out, static_cast<std::uint16_t>(image.bit_count));
        put_u32(out, static_cast<std::uint32_t>(image.data.size()));
        put_u32(out, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const auto& image : images) out.insert(out.end(), image.data.begin(), image.data.end());
    return out;
}

// The six entries of the embedded icon, read with the test's own code.
struct DirEntry {
    int side;
    int bit_count;
    std::span<const unsigned char> data;
};

std::vector<DirEntry> embedded_entries() {
    const auto ico = fok::embedded::icon();
    std::vector<DirEntry> entries;
    const int count = ico[4] | (ico[5] << 8);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
        entries.push_back({ico[at] == 0 ? 256 : ico[at], ico[at + 6] | (ico[at + 7] << 8),
                           ico.subspan(u32_at(ico, at + 12), u32_at(ico, at + 8))});
    }
    return entries;
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

using fok::test::read_text;
using fok::test::TempCwd;

// --- The embedded icon ------------------------------------------------------------

TEST(EmbeddedIcon, HoldsSixSizesFiveBitmapsAndOnePng) {
    const auto entries = embedded_entries();
    ASSERT_EQ(entries.size(), 6u);
    const int sides[] = {16, 32, 48, 64, 128, 256};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        SCOPED_TRACE(e.side);
        EXPECT_EQ(e.side, sides[i]);
        EXPECT_EQ(e.bit_count, 32);
        if (e.side == 256) {
            const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
            EXPECT_TRUE(std::equal(signature.begin(), signature.end(), e.data.begin()));
            continue;
        }
        const int mask_stride = (e.side + 31) / 32 * 4;
        EXPECT_EQ(u32_at(e.data, 0), 40u) << "BITMAPINFOHEADER";
        EXPECT_EQ(u32_at(e.data, 4), static_cast<std::uint32_t>(e.side));
        EXPECT_EQ(u32_at(e.data, 8), static_cast<std::uint32_t>(2 * e.side)) << "height covers the mask";
        EXPECT_EQ(e.data[14] | (e.data[15] << 8), 32);
        EXPECT_EQ(e.data.size(), 40u + static_cast<std::size_t>(e.side * e.side * 4 + mask_stride * e.side));
    }
}

TEST(EmbeddedIcon, LoadsAs256RgbaWithoutTouchingTheLog) {
    TempCwd work;
    const auto icon = fok::load_window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 256);
    EXPECT_EQ(icon->height, 256);
    ASSERT_EQ(icon->pixels.size(), 256u * 256u * 4u);
    // Rounded square: the corners are see-through, the middle is solid.
    EXPECT_EQ(pixel_at(*icon, 0, 0)[3], 0);
    EXPECT_EQ(pixel_at(*icon, 255, 255)[3], 0);
    EXPECT_EQ(pixel_at(*icon, 128, 128)[3], 255);
    EXPECT_FALSE(fs::exists(work.log()));
}

// Each entry, decoded on its own through the reader, equals the PNG of the
// same size that the desktop install uses: checks the bitmap path on real data.
TEST(EmbeddedIcon, EveryEntryDecodesToItsHicolorPng) {
    const char* source_dir = std::getenv("FOK_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr) << "run through ctest, which sets FOK_SOURCE_DIR";
    for (const DirEntry& e : embedded_entries()) {
        SCOPED_TRACE(e.side);
        const Bytes single = make_ico({{e.side, e.bit_count, Bytes(e.data.begin(), e.data.end())}});
        const DecodeResult from_ico = fok::decode_ico_largest(single);
        const Bytes png = read_file(fs::path(source_dir) / "assets" / ("icon-" + std::to_string(e.side) + ".png"));
        const DecodeResult from_png = fok::decode_image(png);
        const RgbaImage& a = image_of(from_ico);
        const RgbaImage& b = image_of(from_png);
        EXPECT_EQ(a.width, e.side);
        EXPECT_EQ(a.height, e.side);
        EXPECT_TRUE(a.pixels == b.pixels) << "pixels differ";
    }
}

// --- Bitmap entries ------------------------------------------------------------------

TEST(DecodeIco, BitmapRowsComeOutTopDownInRgbaOrder) {
    const std::vector<Rgba> pixels = {
        {255, 0, 0, 255}, {0, 255, 0, 128},     {0, 0, 255, 1},  // top row
        {10, 20, 30, 40}, {250, 240, 230, 220}, {0, 0, 0, 255},  // bottom row
    };
    struct Case {
        const char* name;
        int bit_count;
        std::vector<bool> transparent;
        std::vector<Rgba> expected;
    };
    const Case cases[] = {
        {"32 bit: alpha from the pixels, mask ignored", 32, {true, false, false, false, false, true}, pixels},
        // 3 px x 3 bytes = 9: every row carries 3 bytes of padding.
        {"24 bit: alpha from the mask",
         24,
         {false, true, false, true, false, false},
         {{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 0, 255, 255}, {10, 20, 30, 0}, {250, 240, 230, 255}, {0, 0, 0, 255}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes ico = make_ico({{3, c.bit_count, make_bitmap(3, 2, c.bit_count, pixels, c.transparent)}});
        const DecodeResult r = fok::decode_ico_largest(ico);
        const RgbaImage& image = image_of(r);
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(pixel_at(image, x, y), c.expected[static_cast<std::size_t>(y * 3 + x)]) << x << "," << y;
            }
        }
    }
}

// Older 32-bit icons leave every alpha byte at 0 and mean the AND mask.
TEST(DecodeIco, ThirtyTwoBitWithoutAlphaFallsBackToTheMask) {
    std::vector<Rgba> pixels(40 * 3, Rgba{9, 8, 7, 0});
    std::vector<bool> transparent(pixels.size(), false);
    transparent[0] = true;       // top-left
    transparent[39] = true;      // end of the first row: mask bit in the second 32-bit word
    transparent[2 * 40] = true;  // bottom-left
    const Bytes ico = make_ico({{40, 32, make_bitmap(40, 3, 32, pixels, transparent)}});
    const DecodeResult r = fok::decode_ico_largest(ico);
    const RgbaImage& image = image_of(r);
    ASSERT_EQ(image.width, 40);
    ASSERT_EQ(image.height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool clear = transparent[static_cast<std::size_t>(y * 40 + x)];
            EXPECT_EQ(pixel_at(image, x, y), (Rgba{9, 8, 7, static_cast<std::uint8_t>(clear ? 0 : 255)}))
                << x << "," << y;
        }
    }
}

TEST(DecodeIco, PicksTheLargestImageThenTheDeepest) {
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    struct Case {
        const char* name;
        std::vector<IcoImage> images;
        int side;
        Rgba colour;
    };
    const Case cases[] = {
        {"largest last", {{2, 32, solid_bitmap(2, 32, red)}, {4, 32, solid_bitmap(4, 32, green)}}, 4, green},
        {"largest first", {{5, 32, solid_bitmap(5, 32, blue)}, {3, 32, solid_bitmap(3, 32, red)}}, 5, blue},
        {"largest in the middle",
         {{1, 32, solid_bitmap(1, 32, red)}, {6, 32, solid_bitmap(6, 32, green)}, {2, 32, solid_bitmap(2, 32, blue)}},
         6,
         green},
        {"same size: 32 bit beats 24 bit",
         {{4, 24, solid_bitmap(4, 24, red)}, {4, 32, solid_bitmap(4, 32, blue)}},
         4,
         blue},
        {"same size and depth: the first",
         {{4, 32, solid_bitmap(4, 32, red)}, {4, 32, solid_bitmap(4, 32, blue)}},
         4,
         red},
        {"0 in the directory means 256",
         {{255, 32, solid_bitmap(255, 32, red)}, {256, 32, solid_bitmap(256, 32, green)}},
         256,
         green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult r = fok::decode_ico_largest(make_ico(c.images));
        const RgbaImage& image = image_of(r);
        ASSERT_EQ(image.width, c.side);
        ASSERT_EQ(image.height, c.side);
        EXPECT_EQ(pixel_at(image, 0, 0), c.colour);
        EXPECT_EQ(pixel_at(image, c.side - 1, c.side - 1), c.colour);
    }
}

// --- Corrupt containers ----------------------------------------------------------------

// A small valid icon to damage: a 2x2 32-bit bitmap.
Bytes small_ico() {
    return make_ico({{2, 32, solid_bitmap(2, 32, {1, 2, 3, 4})}});
}

Bytes patched(Bytes b, std::size_t at, std::initializer_list<unsigned char> values) {
    for (unsigned char v : values) b.at(at++) = v;
    return b;
}

TEST(DecodeIco, CorruptContainersGiveAnErrorText) {
    const Bytes good = small_ico();
    const std::size_t bmp = 6 + 16;  // where the bitmap starts
    Bytes garbage_png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'k', 'a', 'p', 'u', 't', 't'};
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"header cut", Bytes(good.begin(), good.begin() + 5)},
        {"zero entries", patched(good, 4, {0, 0})},
        {"reserved not 0", patched(good, 0, {1})},
        {"type 2 (cursor)", patched(good, 2, {2})},
        {"directory cut", Bytes(good.begin(), good.begin() + 6 + 10)},
        {"count beyond the directory", patched(Bytes(good.begin(), good.begin() + 6 + 16), 4, {2})},
        {"entry offset beyond the end", patched(good, 6 + 12, {0x00, 0x10, 0, 0})},
        {"offset + size wraps 32 bits", patched(good, 6 + 8, {0xf0, 0xff, 0xff, 0xff})},
        {"entry of size 0", patched(good, 6 + 8, {0, 0, 0, 0})},
        {"garbage after a PNG signature", make_ico({{16, 32, garbage_png}})},
        {"bitmap header cut", make_ico({{2, 32, Bytes(good.begin() + bmp, good.begin() + bmp + 20)}})},
        {"bitmap header size 12", patched(good, bmp, {12})},
        {"bitmap header size beyond the entry", patched(good, bmp, {0xff, 0xff})},
        {"8-bit palette bitmap", patched(good, bmp + 14, {8})},
        {"compressed bitmap", patched(good, bmp + 16, {1})},
        {"two planes", patched(good, bmp + 12, {2})},
        {"width 0", patched(good, bmp + 4, {0})},
        {"negative width", patched(good, bmp + 4, {0xfe, 0xff, 0xff, 0xff})},
        {"width 2^30", patched(good, bmp + 4, {0, 0, 0, 0x40})},
        {"odd doubled height", patched(good, bmp + 8, {3})},
        {"negative height", patched(good, bmp + 8, {0xfc, 0xff, 0xff, 0xff})},
        {"height beyond 256", patched(good, bmp + 8, {0x02, 0x04})},
        {"colour rows cut", make_ico({{2, 32, Bytes(good.begin() + bmp, good.begin() + bmp + 40 + 12)}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const DecodeResult r = fok::decode_ico_largest(bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_FALSE(std::get<std::string>(r).empty());
    }
}

// stb_image sees an icon's PNG entries only: an entry in any other format
// it knows is read as a bitmap entry here, and refused as one; a PNG entry
// without pixels is refused too.
TEST(DecodeIco, EntriesInOtherFormatsNeverReachTheDecoder) {
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    Bytes empty_png;
    for (const DirEntry& e : embedded_entries()) {
        if (e.side == 256) empty_png.assign(e.data.begin(), e.data.end());
    }
    ASSERT_GT(empty_png.size(), 24u);
    std::fill(empty_png.begin() + 16, empty_png.begin() + 24, 0);  // IHDR: 0 x 0
    struct Case {
        const char* what;
        Bytes entry;
        bool ours;  // refused by the icon reader itself, not by stb's PNG reader
    };
    const Case cases[] = {
        {"PNM", text(std::string_view("P6\n1 1\n255\n\xff\x00\x00", 14)), true},
        {"PNM of 0 x 0", text("P6\n0 0\n255\n"), true},
        {"GIF",
         Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'},
         true},
        {"BMP file with its file header", patched(text(std::string(14, '\0')), 0, {'B', 'M'}), true},
        {"JPEG", Bytes{0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, true},
        {"PNG of 0 x 0", empty_png, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const DecodeResult r = fok::decode_ico_largest(make_ico({{16, 32, k.entry}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        const std::string& error = std::get<std::string>(r);
        EXPECT_EQ(error.rfind("ICO: ", 0) == 0, k.ours) << error;
    }
}

TEST(DecodeIco, EveryCutOfAnIconIsAnError) {
    const Bytes small = small_ico();
    for (std::size_t len = 0; len < small.size(); ++len) {
        const DecodeResult r = fok::decode_ico_largest(std::span(small).first(len));
        EXPECT_TRUE(std::holds_alternative<std::string>(r)) << "cut at " << len;
    }
    const auto embedded = fok::embedded::icon();
    for (std::size_t len = 0; len < embedded.size(); len += 997) {
        const DecodeResult r = fok::decode_ico_largest(embedded.first(len));
        EXPECT_TRUE(std::holds_alternative<std::string>(r)) << "cut at " << len;
    }
}

// Any byte of the header, directory and bitmap header set to a hostile value:
// the reader answers with a picture that matches its own size, or an error. The
// sanitizer build turns any stray read into a failure.
TEST(DecodeIco, DamagedHeaderBytesNeverReadOutOfBounds) {
    const Bytes good = small_ico();
    const std::size_t header_end = 6 + 16 + 40;
    for (std::size_t at = 0; at < header_end; ++at) {
        for (unsigned char v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            const Bytes bytes = patched(good, at, {v});
            const DecodeResult r = fok::decode_ico_largest(bytes);
            if (const auto* image = std::get_if<RgbaImage>(&r)) {
                EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(image->width) * image->height * 4)
                    << "byte " << at << " = " << int{v};
            }
        }
    }
}

// --- load_window_icon with a broken icon ------------------------------------------------

TEST(LoadWindowIcon, BrokenIconAppendsOneLineAndGivesNone) {
    const Bytes good = small_ico();
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"not an icon", Bytes{'M', 'Z', 0, 0, 0, 0, 0, 0}},
        {"entry beyond the end", patched(good, 6 + 12, {0x00, 0x10, 0, 0})},
        {"garbage PNG", make_ico({{16, 32, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0}}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempCwd work;
        const std::string earlier = "Panik: aus einem früheren Lauf\nFehler beim Laden des Icons: auch alt\n";
        { std::ofstream(work.log(), std::ios::binary) << earlier; }
        const DecodeResult expected = fok::decode_ico_largest(bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(expected));

        EXPECT_FALSE(fok::load_window_icon(bytes).has_value());
        EXPECT_EQ(read_text(work.log()),
                  earlier + "Fehler beim Laden des Icons: " + std::get<std::string>(expected) + "\n");
    }
}

TEST(LoadWindowIcon, BrokenIconCreatesTheLogWhenMissing) {
    TempCwd work;
    EXPECT_FALSE(fok::load_window_icon(Bytes{}).has_value());
    const std::string log = read_text(work.log());
    EXPECT_EQ(log.rfind("Fehler beim Laden des Icons: ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(log.back(), '\n');
}

TEST(LoadWindowIcon, GoodBytesGiveTheLargestImageAndNoLog) {
    TempCwd work;
    const Bytes ico =
        make_ico({{1, 32, solid_bitmap(1, 32, {1, 1, 1, 255})}, {3, 32, solid_bitmap(3, 32, {7, 8, 9, 255})}});
    const auto icon = fok::load_window_icon(ico);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 3);
    EXPECT_EQ(pixel_at(*icon, 2, 2), (Rgba{7, 8, 9, 255}));
    EXPECT_FALSE(fs::exists(work.log()));
}

}  // namespace
