// A picture kept between frames: decoded and uploaded once until released,
// with the texture-upload seam counting uploads and releases.
#include "app/look/cached_picture.h"

#include "support/fakes.h"
#include "utils/embedded.h"
#include "utils/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fok {
namespace {

using test::CountingTextures;

const Texture* texture_of(const TextureResult& result) {
    const auto* texture = std::get_if<std::unique_ptr<Texture>>(&result);
    return texture ? texture->get() : nullptr;
}

std::string decoder_error(std::span<const unsigned char> bytes) {
    DecodeResult result = decode_image(bytes);
    const std::string* error = std::get_if<std::string>(&result);
    return error ? *error : std::string("(decoded)");
}

TEST(CachedPicture, UploadsOnceUntilReleased) {
    CountingTextures textures;
    CachedPicture picture;
    const Texture* first = texture_of(picture.get(textures, embedded::btc_qr(), "btc_qr"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "btc_qr");
    EXPECT_EQ(first->width(), 168);
    EXPECT_EQ(first->height(), 168);
    ASSERT_EQ(textures.uploads.size(), 1u);
    EXPECT_EQ(textures.uploads[0].name, "btc_qr");

    for (int i = 0; i < 10; ++i) {
        const Texture* again = texture_of(picture.get(textures, embedded::btc_qr(), "btc_qr"));
        ASSERT_EQ(again, first);
        EXPECT_EQ(again->id(), first->id());
    }
    EXPECT_EQ(textures.uploads.size(), 1u);
    EXPECT_EQ(textures.live, 1);

    picture.release();
    EXPECT_EQ(textures.live, 0);
    picture.release();  // nothing kept: nothing to release twice
    EXPECT_EQ(textures.live, 0);

    // After a release the next request loads it anew.
    const Texture* reloaded = texture_of(picture.get(textures, embedded::btc_qr(), "btc_qr"));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(textures.uploads.size(), 2u);
    EXPECT_EQ(textures.live, 1);
}

TEST(CachedPicture, KeepsAFailureUntilReleased) {
    const std::vector<unsigned char> junk = {'k', 'e', 'i', 'n', ' ', 'B', 'i', 'l', 'd'};
    const std::string want = decoder_error(junk);
    ASSERT_NE(want, "(decoded)");
    CountingTextures textures;
    CachedPicture picture;

    const TextureResult& failed = picture.get(textures, junk, "btc_qr");
    ASSERT_TRUE(std::holds_alternative<std::string>(failed));
    EXPECT_EQ(std::get<std::string>(failed), want);
    // Good bytes now: the kept failure stands, so nothing is decoded again.
    const TextureResult& still = picture.get(textures, embedded::btc_qr(), "btc_qr");
    ASSERT_TRUE(std::holds_alternative<std::string>(still));
    EXPECT_EQ(std::get<std::string>(still), want);
    EXPECT_TRUE(textures.uploads.empty());

    picture.release();
    EXPECT_NE(texture_of(picture.get(textures, embedded::btc_qr(), "btc_qr")), nullptr);
    EXPECT_EQ(textures.uploads.size(), 1u);
}

TEST(CachedPicture, DroppingItReleasesTheTexture) {
    CountingTextures textures;
    {
        CachedPicture picture;
        ASSERT_NE(texture_of(picture.get(textures, embedded::surprise(), "sexy_image")), nullptr);
        EXPECT_EQ(textures.live, 1);
    }
    EXPECT_EQ(textures.live, 0);
}

}  // namespace
}  // namespace fok
