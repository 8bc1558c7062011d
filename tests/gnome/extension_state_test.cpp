// What the real GNOME Shell (scripts/with-gnome) says of extensions, read the
// way the start-up choice reads it: ours answering, ours switched off, one
// the shell has never heard of, and one that lies on disk but came after the
// shell looked (as after an install during the session).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gnome_test_support.h"
#include "platform/linux/linux_backends.h"
#include "support/scoped_env.h"

namespace fok {
namespace {

TEST(GnomeExtensionState, ReadsWhatTheShellSaysOfEachExtension) {
    ASSERT_TRUE(test::in_gnome_session()) << "no GNOME session; run under scripts/with-gnome";
    EXPECT_EQ(gnome::extension_state(), GnomeExtension::answering);

    // A data folder of the test's own, where an extension appears after the
    // shell has read its folders.
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "fok-extension-state-test";
    std::filesystem::remove_all(data);
    const test::ScopedEnv data_home("XDG_DATA_HOME", data.string());
    EXPECT_EQ(gnome::shell_view_of_extension("later@fokulator"), GnomeExtension::not_installed);
    std::filesystem::create_directories(data / "gnome-shell/extensions/later@fokulator");
    std::ofstream(data / "gnome-shell/extensions/later@fokulator/metadata.json") << "{}\n";
    EXPECT_EQ(gnome::shell_view_of_extension("later@fokulator"), GnomeExtension::installed_after_login);
    std::filesystem::remove_all(data);

    ASSERT_TRUE(test::set_extension_enabled(false));
    EXPECT_TRUE(test::wait_until([] { return gnome::extension_state() == GnomeExtension::off; }));
    ASSERT_TRUE(test::set_extension_enabled(true));
    EXPECT_TRUE(test::wait_until([] { return gnome::extension_state() == GnomeExtension::answering; }));
}

}  // namespace
}  // namespace fok
