// The desktop's scale read from a real X server's resource database, as a
// desktop's settings daemon (or `xrdb -merge`) leaves it on the root window.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/display_scale.h"
#include "support/scoped_env.h"
#include "x11_test_support.h"

namespace fok {
namespace {

class DisplayScaleX11 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb"; }
    void TearDown() override { set_resources(std::nullopt); }

    // What xrdb writes: RESOURCE_MANAGER, a STRING on the first screen's root.
    void set_resources(const std::optional<std::string>& text) {
        if (text) {
            XChangeProperty(x.get(), x.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
        } else {
            XDeleteProperty(x.get(), x.root(), XA_RESOURCE_MANAGER);
        }
        XSync(x.get(), False);
    }

    test::TestDisplay x;
};

TEST_F(DisplayScaleX11, FollowsXftDpiThenGdkScale) {
    const struct {
        const char* what;
        std::optional<std::string> resources;
        std::optional<std::string> gdk_scale;
        float expected;
    } cases[] = {
        {"nothing set", std::nullopt, std::nullopt, 1.0f},
        {"Xft.dpi 192", "Xft.dpi:\t192\n", std::nullopt, 2.0f},
        {"Xft.dpi among other resources", "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n",
         std::nullopt, 1.5f},
        {"Xft.dpi before GDK_SCALE", "Xft.dpi: 120\n", "2", 1.25f},
        {"GDK_SCALE without Xft.dpi", "Xft.antialias: 1\n", "2", 2.0f},
        {"a broken Xft.dpi", "Xft.dpi: gross\n", std::nullopt, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_resources(c.resources);
        const test::ScopedEnv gdk("GDK_SCALE", c.gdk_scale);
        EXPECT_FLOAT_EQ(display_scale(nullptr), c.expected);
    }
}

}  // namespace
}  // namespace fok
