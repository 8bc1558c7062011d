// The timed windows' lifetime: `k_timed_window_life` from opening, or until closed, with the
// picture of one that shows a picture released as it closes.
#include "app/widgets/timed_window.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <string>

namespace fok {
namespace {

using test::CountingTextures;

constexpr Instant k_opened{7'000'000'000};
constexpr Duration k_life = k_timed_window_life;

std::uint64_t nanos_of(Duration d) {
    return d.secs * Duration::k_nanos_per_sec + d.nanos;
}
// `num` / `den` of the life, to the nanosecond.
Duration of_life(std::uint64_t num, std::uint64_t den) {
    return Duration::from_nanos(nanos_of(k_life) * num / den);
}
Duration life_minus(Duration d) {
    return Duration::from_nanos(nanos_of(k_life) - nanos_of(d));
}

// The two kinds of timed window the program has: with a picture (the
// surprise) and without (the dedication).
struct Kind {
    const char* name;
    bool with_picture;
};
const Kind k_kinds[] = {{"with a picture", true}, {"without a picture", false}};

// A timed window and what it refers to, opened at k_opened.
struct Opened {
    explicit Opened(bool with_picture) {
        shown_at = k_opened;
        if (with_picture) {
            texture = std::make_unique<Texture>(textures, textures.upload("bild", 4, 3, nullptr), "bild", 4, 3);
        }
    }
    TimedWindow window(bool with_picture) { return TimedWindow{shown_at, with_picture ? &texture : nullptr}; }

    CountingTextures textures;
    std::optional<Instant> shown_at;
    std::unique_ptr<Texture> texture;
};

TEST(TimedWindow, ClosesWhenItsLifeHasPassed) {
    struct Case {
        const char* name;
        Duration after;
        bool expires;
    };
    const Case cases[] = {
        {"at once", Duration{}, false},
        {"a tenth of a second before its life", life_minus(Duration::from_millis(100)), false},
        {"1 ns before its life", life_minus(Duration::from_nanos(1)), false},
        {"exactly its life", k_life, true},
        {"1 ns after its life", checked_add(k_life, Duration::from_nanos(1)), true},
        {"an hour after its life", checked_add(k_life, Duration::from_secs(3600)), true},
    };
    for (const Kind& k : k_kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.name) + ", " + c.name);
            Opened o(k.with_picture);
            TimedWindow w = o.window(k.with_picture);
            EXPECT_EQ(w.expire(k_opened + c.after), c.expires);
            EXPECT_EQ(w.is_open(), !c.expires);
            EXPECT_EQ(o.shown_at, c.expires ? std::nullopt : std::optional(k_opened));
            if (k.with_picture) {
                EXPECT_EQ(o.texture != nullptr, !c.expires);
                EXPECT_EQ(o.textures.live, c.expires ? 0 : 1);
            }
        }
    }
}

TEST(TimedWindow, ClosedByTheUserAtAnyTime) {
    for (const Kind& k : k_kinds) {
        SCOPED_TRACE(k.name);
        Opened o(k.with_picture);
        TimedWindow w = o.window(k.with_picture);
        ASSERT_FALSE(w.expire(k_opened + of_life(1, 3)));
        w.close();
        EXPECT_FALSE(w.is_open());
        EXPECT_FALSE(o.shown_at);
        EXPECT_FALSE(o.texture);
        EXPECT_EQ(o.textures.live, 0);
        // Closed, it has nothing left to expire.
        EXPECT_FALSE(w.expire(k_opened + of_life(2, 1)));
        EXPECT_FALSE(o.shown_at);
    }
}

// Opening again restarts the life from the new opening.
TEST(TimedWindow, ReopenedCountsFromTheNewOpening) {
    Opened o(false);
    TimedWindow w = o.window(false);
    const Instant again = k_opened + of_life(2, 3);
    o.shown_at = again;
    EXPECT_FALSE(w.expire(k_opened + k_life));
    EXPECT_FALSE(w.expire(again + life_minus(Duration::from_nanos(1))));
    EXPECT_TRUE(w.is_open());
    EXPECT_TRUE(w.expire(again + k_life));
}

// A reading before the opening counts as no time passed, not as a difference
// that wraps round to a long time.
TEST(TimedWindow, AnEarlierReadingDoesNotCloseIt) {
    Opened o(true);
    TimedWindow w = o.window(true);
    EXPECT_FALSE(w.expire(Instant{k_opened.nanos - 1}));
    EXPECT_FALSE(w.expire(Instant{0}));
    EXPECT_TRUE(w.is_open());
    EXPECT_EQ(o.textures.live, 1);
}

}  // namespace
}  // namespace fok
