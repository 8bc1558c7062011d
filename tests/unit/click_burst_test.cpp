// The click-burst counter, run with the two bursts the top bar hides.
#include "utils/click_burst.h"
#include "app/widgets/top_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fok {
namespace {

constexpr Instant k_t0{5'000'000'000};

Duration nanos(std::int64_t n) {
    return Duration::from_nanos(static_cast<std::uint64_t>(n));
}

// `n` clicks spread evenly from `first` to `last`.
std::vector<Instant> spread(std::uint32_t n, Instant first, Instant last) {
    std::vector<Instant> out;
    const std::int64_t span = last.nanos - first.nanos;
    for (std::uint32_t i = 0; i < n; ++i) {
        out.push_back(Instant{first.nanos + (n > 1 ? span * i / (n - 1) : 0)});
    }
    return out;
}

TEST(ClickBurst, TheBarHidesTenClicksInFiveSecondsAndFiveInTwo) {
    EXPECT_EQ(k_settings_burst.clicks, 10u);
    EXPECT_EQ(k_settings_burst.window, Duration::from_secs(5));
    EXPECT_EQ(k_about_burst.clicks, 5u);
    EXPECT_EQ(k_about_burst.window, Duration::from_secs(2));
}

TEST(ClickBurst, FiresOnTheLastClickWithinTheWindowOnly) {
    // Where the count stands after the last click.
    enum class After {
        fired,      // nothing counted, no start
        restarted,  // the last click is the first of a new count
        counting,   // every click counted since the first
    };
    struct Case {
        const char* name;
        std::vector<Instant> (*clicks)(const BurstRule&);
        int fires;
        After after;
    };
    const Case cases[] = {
        {"all at one instant", [](const BurstRule& r) { return spread(r.clicks, k_t0, k_t0); }, 1, After::fired},
        {"last exactly at the window's end", [](const BurstRule& r) { return spread(r.clicks, k_t0, k_t0 + r.window); },
         1, After::fired},
        {"last 1 ns after the window",
         [](const BurstRule& r) { return spread(r.clicks, k_t0, k_t0 + checked_add(r.window, nanos(1))); }, 0,
         After::restarted},
        {"last a tenth of a second after the window",
         [](const BurstRule& r) {
             return spread(r.clicks, k_t0, k_t0 + checked_add(r.window, Duration::from_millis(100)));
         },
         0, After::restarted},
        {"one click short", [](const BurstRule& r) { return spread(r.clicks - 1, k_t0, k_t0 + r.window); }, 0,
         After::counting},
        {"the click after a burst starts anew",
         [](const BurstRule& r) {
             auto c = spread(r.clicks, k_t0, k_t0 + nanos(1000));
             c.push_back(k_t0 + nanos(2000));
             return c;
         },
         1, After::restarted},
        {"a full burst right after a burst fires again",
         [](const BurstRule& r) {
             auto c = spread(r.clicks, k_t0, k_t0 + nanos(1000));
             for (Instant t : spread(r.clicks, k_t0 + nanos(2000), k_t0 + nanos(3000))) c.push_back(t);
             return c;
         },
         2, After::fired},
        {"a late click begins a burst that fires a window later",
         [](const BurstRule& r) {
             std::vector<Instant> c{k_t0};
             const Instant late = k_t0 + checked_add(r.window, nanos(1));
             for (Instant t : spread(r.clicks, late, late + r.window)) c.push_back(t);
             return c;
         },
         1, After::fired},
    };
    const std::pair<const char*, BurstRule> rules[] = {{"settings", k_settings_burst}, {"about", k_about_burst}};
    for (const auto& [rule_name, rule] : rules) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rule_name) + ": " + c.name);
            std::uint32_t count = 0;
            std::optional<Instant> started;
            const std::vector<Instant> clicks = c.clicks(rule);
            ASSERT_FALSE(clicks.empty());
            int fires = 0;
            for (Instant t : clicks) fires += count_click(rule, {count, started}, t) ? 1 : 0;
            EXPECT_EQ(fires, c.fires);
            switch (c.after) {
                case After::fired:
                    EXPECT_EQ(count, 0u);
                    EXPECT_EQ(started, std::nullopt);
                    break;
                case After::restarted:
                    EXPECT_EQ(count, 1u);
                    EXPECT_EQ(started, clicks.back());
                    break;
                case After::counting:
                    EXPECT_EQ(count, clicks.size());
                    EXPECT_EQ(started, clicks.front());
                    break;
            }
        }
    }
}

// The count is kept by its owner between clicks: a count carried in from
// elsewhere goes on from where it stands.
TEST(ClickBurst, GoesOnFromTheCountItIsGiven) {
    const BurstRule rule{Duration::from_secs(2), 5};
    std::uint32_t count = 4;
    std::optional<Instant> started = k_t0;
    EXPECT_TRUE(count_click(rule, {count, started}, k_t0 + Duration::from_secs(1)));

    // The same count with its start too long ago: this click is the first.
    count = 4;
    started = k_t0;
    EXPECT_FALSE(count_click(rule, {count, started}, k_t0 + Duration::from_secs(3)));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(started, k_t0 + Duration::from_secs(3));
}

}  // namespace
}  // namespace fok
