// decode_image on the embedded pictures, on small PNGs of every colour type
// built here, and on bytes that are no picture; plus the QR code read back;
// and the resizing the font atlas does for glyphs and pictures.
#include "utils/image.h"
#include "utils/embedded.h"
#include "utils/embedded_emoji.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using fok::DecodeResult;
using fok::RgbaImage;
using Bytes = std::vector<unsigned char>;

const RgbaImage& image_of(const DecodeResult& r) {
    if (const auto* error = std::get_if<std::string>(&r)) ADD_FAILURE() << "decoder error: " << *error;
    static const RgbaImage empty;
    const auto* image = std::get_if<RgbaImage>(&r);
    return image != nullptr ? *image : empty;
}

// --- A minimal PNG writer: stored (uncompressed) deflate, real CRCs --------------

std::uint32_t crc32(const unsigned char* data, std::size_t len) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < len; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

void put_u32_be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void put_chunk(Bytes& out, const char* kind, const Bytes& data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(kind, kind + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put_u32_be(out, crc32(body.data(), body.size()));
}

// `samples` holds width * height * channels bytes, rows top to bottom.
Bytes make_png(int width, int height, int colour_type, const Bytes& samples) {
    const int channels = colour_type == 0 ? 1 : colour_type == 2 ? 3 : colour_type == 4 ? 2 : 4;
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        const auto row = samples.begin() + static_cast<long>(y) * width * channels;
        raw.insert(raw.end(), row, row + static_cast<long>(width) * channels);
    }
    Bytes z{0x78, 0x01, 0x01};  // zlib header, one final stored block
    const auto len = static_cast<std::uint16_t>(raw.size());
    z.push_back(static_cast<unsigned char>(len & 0xff));
    z.push_back(static_cast<unsigned char>(len >> 8));
    z.push_back(static_cast<unsigned char>(~len & 0xff));
    z.push_back(static_cast<unsigned char>((~len >> 8) & 0xff));
    z.insert(z.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_u32_be(z, (b << 16) | a);

    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_u32_be(ihdr, static_cast<std::uint32_t>(width));
    put_u32_be(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, static_cast<unsigned char>(colour_type), 0, 0, 0});
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

// --- The embedded pictures ------------------------------------------------------

struct EmbeddedCase {
    const char* name;
    std::span<const unsigned char> bytes;
    int width;
    int height;
};

TEST(DecodeImage, EmbeddedPicturesHaveTheirSizes) {
    const EmbeddedCase cases[] = {
        {"surprise", fok::embedded::surprise(), 735, 503},
        {"btc_qr", fok::embedded::btc_qr(), 168, 168},
        {"emoji_sleeping", fok::embedded::emoji_sleeping(), 64, 64},
        {"emoji_zzz", fok::embedded::emoji_zzz(), 64, 64},
        {"emoji_party", fok::embedded::emoji_party(), 64, 64},
        {"emoji_heart", fok::embedded::emoji_heart(), 64, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeResult r = fok::decode_image(c.bytes);
        const RgbaImage& image = image_of(r);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    }
}

// The program's PNGs are stored as RGBA, 8 bit, not interlaced (IHDR bytes).
TEST(DecodeImage, EmbeddedPngsAreStoredAsRgba8NotInterlaced) {
    const std::pair<const char*, std::span<const unsigned char>> cases[] = {
        {"surprise", fok::embedded::surprise()},
        {"btc_qr", fok::embedded::btc_qr()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 29u);
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
        EXPECT_EQ(bytes[24], 8) << "bit depth";
        EXPECT_EQ(bytes[25], 6) << "colour type";
        EXPECT_EQ(bytes[28], 0) << "interlace";
    }
}

// A scanner needs pure black modules on white with a white quiet zone.
TEST(DecodeImage, QrCodeIsOpaqueBlackOnWhiteWithQuietZone) {
    const DecodeResult r = fok::decode_image(fok::embedded::btc_qr());
    const RgbaImage& qr = image_of(r);
    ASSERT_EQ(qr.pixels.size(), 168u * 168u * 4u);
    std::size_t dark = 0;
    for (std::size_t i = 0; i < qr.pixels.size(); i += 4) {
        const auto* p = &qr.pixels[i];
        const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
        const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
        ASSERT_TRUE(black || white) << "pixel " << i / 4;
        ASSERT_EQ(p[3], 255) << "pixel " << i / 4;
        dark += black ? 1 : 0;
    }
    EXPECT_GT(dark, qr.pixels.size() / 4 / 5);  // a code, not a blank square
    for (int edge = 0; edge < 168; ++edge) {
        for (const auto& [x, y] :
             {std::pair{edge, 0}, std::pair{edge, 167}, std::pair{0, edge}, std::pair{167, edge}}) {
            ASSERT_EQ(qr.pixels[(static_cast<std::size_t>(y) * 168 + x) * 4], 255) << x << "," << y;
        }
    }
}

// --- Conversion of every PNG colour type to RGBA -----------------------------------

struct ColourTypeCase {
    const char* name;
    int colour_type;
    Bytes samples;  // 2 x 2 pixels
    std::array<std::uint8_t, 16> rgba;
};

TEST(DecodeImage, ConvertsEveryColourTypeToRgbaTopDown) {
    const ColourTypeCase cases[] = {
        {"grey", 0, {0, 64, 128, 255}, {0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
        {"rgb",
         2,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 255}},
        {"grey+alpha",
         4,
         {10, 0, 20, 100, 30, 200, 40, 255},
         {10, 10, 10, 0, 20, 20, 20, 100, 30, 30, 30, 200, 40, 40, 40, 255}},
        {"rgba",
         6,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = make_png(2, 2, c.colour_type, c.samples);
        const DecodeResult r = fok::decode_image(png);
        const RgbaImage& image = image_of(r);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(c.rgba.begin(), c.rgba.end()));
    }
}

// --- Bytes that are no picture --------------------------------------------------

TEST(DecodeImage, NonImageBytesGiveAnErrorText) {
    const Bytes good = make_png(2, 2, 6, Bytes(16, 7));
    const auto surprise = fok::embedded::surprise();
    Bytes bad_size = good;
    bad_size[16] = 0xff;  // width 4 billion
    // After IHDR, a chunk whose type bytes are not letters at all.
    Bytes binary_chunk(good.begin(), good.begin() + 33);
    binary_chunk.insert(binary_chunk.end(), {0, 0, 0, 0, 0x01, 0xc3, 0x00, 0xff, 0, 0, 0, 0});
    Bytes bad_zlib = good;
    bad_zlib[8 + 8 + 13 + 4 + 8] = 0x00;  // zlib header of the IDAT: invalid
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'a', 'l', 'l', 'o', ' ', 'w', 'e', 'l', 't'}},
        {"png signature only", Bytes(good.begin(), good.begin() + 8)},
        {"png cut inside IHDR", Bytes(good.begin(), good.begin() + 20)},
        {"png cut before IDAT", Bytes(good.begin(), good.begin() + 33)},
        {"surprise cut after 1000 bytes", Bytes(surprise.begin(), surprise.begin() + 1000)},
        {"absurd width", bad_size},
        {"broken zlib stream", bad_zlib},
        {"zeros", Bytes(4096, 0)},
        {"unknown critical chunk with binary name", binary_chunk},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const DecodeResult r = fok::decode_image(bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        const std::string& error = std::get<std::string>(r);
        EXPECT_FALSE(error.empty());
        // The text goes into a UTF-8 log line: printable, whatever the file held.
        for (char c : error) EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << "byte " << int{static_cast<unsigned char>(c)};
    }
}

// --- Only PNG, and only a picture with pixels -------------------------------------

// Small files of the formats stb_image knows besides PNG, each a real picture
// of its kind: the decoder behind them must never see them.
Bytes text_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes tiny_jpeg() {
    // Baseline, one grey 1 x 1 component: quantisation table, frame, one DC
    // and one AC table of a single one-bit code, the scan, one byte of data.
    Bytes j{0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00};
    j.insert(j.end(), 64, 0xff);
    j.insert(j.end(), {0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00});
    for (unsigned char table_class : {0x00, 0x10}) {
        j.insert(j.end(), {0xff, 0xc4, 0x00, 0x14, table_class, 0x01});
        j.insert(j.end(), 15, 0x00);
        j.push_back(0x00);
    }
    j.insert(j.end(), {0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3f, 0xff, 0xd9});
    return j;
}

Bytes tiny_gif() {
    return {'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
            0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
}

Bytes tiny_bmp() {
    // A BMP file: file header, BITMAPINFOHEADER, one red pixel (BGR, padded).
    Bytes b{'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0x18, 0};
    b.insert(b.end(), 24, 0);
    b.insert(b.end(), {0x00, 0x00, 0xff, 0x00});
    b[34] = 4;  // the size of the pixel data
    return b;
}

Bytes tiny_tga() {
    // Uncompressed true colour, 1 x 1, 24 bits: TGA has no signature at all.
    return {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x00, 0x00, 0xff};
}

struct RefusedCase {
    const char* what;
    Bytes bytes;
    bool stb_knows;  // stb_image itself would read it as a picture
};

TEST(DecodeImage, TakesOnlyPngWithPixels) {
    const Bytes good = make_png(2, 2, 6, Bytes(16, 7));
    // 0 x 0, 0 x 2 and 2 x 0: the same picture with its IHDR changed and its
    // checksum made anew, so that only the size is wrong.
    const auto resized = [&good](std::uint32_t w, std::uint32_t h) {
        Bytes png = good;
        for (int k = 0; k < 4; ++k) {
            png[16 + k] = static_cast<unsigned char>(w >> (24 - 8 * k));
            png[20 + k] = static_cast<unsigned char>(h >> (24 - 8 * k));
        }
        const std::uint32_t crc = crc32(&png[12], 17);
        for (int k = 0; k < 4; ++k) png[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
        return png;
    };
    const auto surprise = fok::embedded::surprise();
    const RefusedCase cases[] = {
        {"PNM (binary RGB)", text_bytes(std::string("P6\n1 1\n255\n\xff\x00\x00", 14)), true},
        {"PNM of 0 x 0 pixels", text_bytes("P6\n0 0\n255\n"), false},
        {"PNM (binary grey)", text_bytes(std::string("P5\n2 1\n255\n\x00\xff", 13)), true},
        {"GIF", tiny_gif(), true},
        {"BMP file on its own", tiny_bmp(), true},
        {"JPEG", tiny_jpeg(), true},
        {"TGA", tiny_tga(), true},
        {"PNG of 0 x 0 pixels", resized(0, 0), false},
        {"PNG of 0 x 2 pixels", resized(0, 2), false},
        {"PNG of 2 x 0 pixels", resized(2, 0), false},
        {"PNG cut inside its pixel data", Bytes(good.begin(), good.end() - 20), false},
        {"PNG cut before its end chunk", Bytes(good.begin(), good.end() - 12), false},
        {"the surprise picture cut in half", Bytes(surprise.begin(), surprise.begin() + surprise.size() / 2), false},
    };
    for (const RefusedCase& k : cases) {
        SCOPED_TRACE(k.what);
        int w = 0, h = 0, n = 0;
        const bool known = stbi_info_from_memory(k.bytes.data(), static_cast<int>(k.bytes.size()), &w, &h, &n) == 1;
        if (k.stb_knows) {
            EXPECT_TRUE(known && w * h > 0) << "not a picture of its kind: the case proves nothing";
        }
        const DecodeResult r = fok::decode_image(k.bytes);
        if (const auto* image = std::get_if<RgbaImage>(&r)) {
            ADD_FAILURE() << "decoded to " << image->width << " x " << image->height;
            continue;
        }
        EXPECT_FALSE(std::get<std::string>(r).empty());
    }
    // The same picture whole, and 1 x 1, are taken.
    for (const Bytes& png : {good, resized(1, 1)}) {
        const DecodeResult r = fok::decode_image(png);
        ASSERT_TRUE(std::holds_alternative<RgbaImage>(r)) << std::get<std::string>(r);
        EXPECT_GT(std::get<RgbaImage>(r).width, 0);
    }
}

// stb grows its buffer to what a chunk declares before reading it: a few
// bytes declaring a chunk of 2 GB would cost 2 GB. Such bytes are refused
// before stb sees them, which leaves stb's last reason as it was.
TEST(DecodeImage, ChunksReachingPastTheEndNeverReachTheDecoder) {
    const Bytes good = make_png(2, 2, 6, Bytes(16, 7));
    const std::size_t idat = 8 + 25;  // signature, IHDR chunk
    const auto declaring = [&good](std::size_t at, std::uint32_t length) {
        Bytes png = good;
        for (std::size_t k = 0; k < 4; ++k) png.at(at + k) = static_cast<unsigned char>(length >> (24 - 8 * k));
        return png;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"IDAT declaring 2 GB", declaring(idat, 0x7ffffff0u)},
        {"IDAT declaring 4 GB", declaring(idat, 0xffffffffu)},
        {"IDAT one byte longer than there is",
         declaring(idat, static_cast<std::uint32_t>(good.size() - idat - 12 + 1))},
        {"IHDR declaring 1 MB", declaring(8, 1u << 20)},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        const unsigned char not_a_picture[] = {'k', 'a', 'p', 'u', 't', 't'};
        int w = 0, h = 0, n = 0;
        ASSERT_EQ(stbi_load_from_memory(not_a_picture, sizeof not_a_picture, &w, &h, &n, 4), nullptr);
        const std::string before = stbi_failure_reason();
        const DecodeResult r = fok::decode_image(bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_EQ(stbi_failure_reason(), before) << "stb was asked";
    }
    // The end chunk ends the walk: what follows it is not looked at, as stb
    // does not look at it either.
    Bytes trailing = good;
    trailing.insert(trailing.end(), {0xff, 0xff, 0xff, 0xff, 'j', 'u', 'n', 'k'});
    EXPECT_TRUE(std::holds_alternative<RgbaImage>(fok::decode_image(trailing)));
}

// --- Resizing ---------------------------------------------------------------------

using Rgba = std::vector<std::uint8_t>;

RgbaImage rgba_image(int width, int height, Rgba pixels) {
    return RgbaImage{std::move(pixels), width, height};
}

struct ResizeCase {
    const char* what;
    RgbaImage src;
    int width;
    int height;
    Rgba expected;
};

TEST(ResizeArea, AveragesTheExactAreaWithAlphaAsWeight) {
    const ResizeCase cases[] = {
        {"downscale: the mean of four opaque pixels",
         rgba_image(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}),
         1,
         1,
         {128, 128, 128, 255}},
        {"a transparent neighbour halves the alpha, not the colour",
         rgba_image(2, 1, {255, 0, 0, 255, 0, 0, 0, 0}),
         1,
         1,
         {255, 0, 0, 128}},
        {"partly covered pixels count by their share",
         rgba_image(3, 1, {0, 0, 0, 255, 153, 153, 153, 255, 255, 255, 255, 255}),
         2,
         1,
         {51, 51, 51, 255, 221, 221, 221, 255}},
        {"identity size keeps every visible pixel",
         rgba_image(3, 1, {200, 100, 50, 128, 1, 2, 3, 1, 255, 255, 255, 255}),
         3,
         1,
         {200, 100, 50, 128, 1, 2, 3, 1, 255, 255, 255, 255}},
        {"identity size: a fully transparent pixel is all zero", rgba_image(1, 1, {9, 8, 7, 0}), 1, 1, {0, 0, 0, 0}},
        {"1x1 fills any size", rgba_image(1, 1, {10, 20, 30, 200}), 3, 2, {10, 20, 30, 200, 10, 20, 30, 200,
                                                                           10, 20, 30, 200, 10, 20, 30, 200,
                                                                           10, 20, 30, 200, 10, 20, 30, 200}},
        {"to 1x1", rgba_image(2, 2, Rgba(16, 255)), 1, 1, {255, 255, 255, 255}},
    };
    for (const ResizeCase& k : cases) {
        SCOPED_TRACE(k.what);
        const fok::PremultipliedImage resized = fok::resize_area(fok::premultiplied(k.src), k.width, k.height);
        ASSERT_EQ(resized.width, k.width);
        ASSERT_EQ(resized.height, k.height);
        const RgbaImage out = fok::to_straight(resized);
        EXPECT_EQ(out.width, k.width);
        EXPECT_EQ(out.height, k.height);
        EXPECT_EQ(out.pixels, k.expected);
    }
}

// Semi-transparent colours survive a resize at any size, also to sizes that
// do not divide the source (the atlas's pictures at 125 %): no darkening
// toward the transparent parts.
TEST(ResizeArea, SemiTransparentColoursStayWithinOneStep) {
    const RgbaImage src = rgba_image(2, 2, {200, 100, 50, 128, 200, 100, 50, 128, 200, 100, 50, 128, 0, 0, 0, 0});
    for (int size : {1, 2, 3}) {
        SCOPED_TRACE(size);
        const RgbaImage out = fok::to_straight(fok::resize_area(fok::premultiplied(src), size, size));
        for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
            if (out.pixels[i + 3] == 0) continue;
            EXPECT_NEAR(out.pixels[i + 0], 200, 1);
            EXPECT_NEAR(out.pixels[i + 1], 100, 1);
            EXPECT_NEAR(out.pixels[i + 2], 50, 1);
        }
    }
}

// --- The QR code reads back as the donation address ---------------------------------

constexpr const char* k_default_address = "bc1q-fokulator-spendenadresse-platzhalter";

bool have_zbarimg() {
    return std::system("command -v zbarimg >/dev/null 2>&1") == 0;
}

std::string zbar_read(const std::string& path) {
    const std::string command = "zbarimg --raw -q '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "<popen failed>";
    std::string out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe.get()) != nullptr) out += buf.data();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TEST(QrCode, CommittedPictureDecodesToTheDefaultAddress) {
    if (!have_zbarimg()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed, cannot read the QR code";
    const char* source_dir = std::getenv("FOK_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr) << "run through ctest, which sets FOK_SOURCE_DIR";
    EXPECT_EQ(zbar_read(std::string(source_dir) + "/assets/btc_qr.png"), k_default_address);
}

// The build may use another address; the embedded picture must match the one
// the program prints, which is the default unless the build passes another.
TEST(QrCode, EmbeddedPictureDecodesToTheBuiltAddress) {
    if (!have_zbarimg()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed, cannot read the QR code";
#ifdef FOK_BTC_ADDRESS
    const std::string expected = FOK_BTC_ADDRESS;
#else
    const std::string expected = k_default_address;
#endif
    char path[] = "/tmp/fok-qr-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const auto bytes = fok::embedded::btc_qr();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string decoded = zbar_read(path);
    ::close(fd);
    std::remove(path);
    EXPECT_EQ(decoded, expected);
}

}  // namespace
