// The desktop's scale settings as the factor the interface is drawn at.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "utils/display_scale.h"

namespace fok {
namespace {

TEST(DisplayScale, FromTheDesktopsSettings) {
    using S = std::optional<std::string_view>;
    const struct {
        S xft_dpi;
        S gdk_scale;
        float expected;
    } cases[] = {
        {std::nullopt, std::nullopt, 1.0f},
        {"96", std::nullopt, 1.0f},
        {"144", std::nullopt, 1.5f},
        {"192", std::nullopt, 2.0f},
        {" 120.0\n", std::nullopt, 1.25f},
        // Xft.dpi wins over GDK_SCALE: desktops set both, and Xft.dpi is finer.
        {"144", "2", 1.5f},
        {std::nullopt, "2", 2.0f},
        {"", "2", 2.0f},
        {"viel", "2", 2.0f},
        // Broken settings count as unset, not as tiny or giant text.
        {"0", std::nullopt, 1.0f},
        {"-96", std::nullopt, 1.0f},
        {"9600", std::nullopt, 1.0f},
        {"1e3", std::nullopt, 1.0f},
        {"144,0", std::nullopt, 1.0f},
        {std::nullopt, "1.5", 1.0f},
        {std::nullopt, "0", 1.0f},
        {std::nullopt, "9", 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xft_dpi.value_or("(none)")) + " / " + std::string(c.gdk_scale.value_or("(none)")));
        EXPECT_FLOAT_EQ(scale_from_desktop_settings(c.xft_dpi, c.gdk_scale), c.expected);
    }
}

TEST(DisplayScale, FromAMonitorsDpi) {
    EXPECT_FLOAT_EQ(scale_from_dpi(96), 1.0f);
    EXPECT_FLOAT_EQ(scale_from_dpi(120), 1.25f);
    EXPECT_FLOAT_EQ(scale_from_dpi(144), 1.5f);
    EXPECT_FLOAT_EQ(scale_from_dpi(288), 3.0f);
    EXPECT_FLOAT_EQ(scale_from_dpi(0), 1.0f);
    EXPECT_FLOAT_EQ(scale_from_dpi(-1), 1.0f);
}

}  // namespace
}  // namespace fok
