// The real program with SDL's own Wayland driver (a user's
// SDL_VIDEODRIVER=wayland, and bench/gnome-shell-cost --wayland) on headless
// sway, with no X display to fall back to: its window is a native xdg-shell
// toplevel, takes a click of the compositor's pointer, and the program
// tracks a native window, ends on the compositor's close and writes the exit
// report.
#include "program_on_wayland.h"

namespace fok::test {
namespace {

// The output scripts/with-sway makes.
constexpr int k_output_width = 1024;
constexpr int k_output_height = 768;
constexpr int k_window_width = 800;
constexpr int k_window_height = 600;

TEST(ProgramWithSdlWayland, RunsAsNativeWindowAndWritesTheReport) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no compositor; run under scripts/with-sway";
    ASSERT_TRUE(fs::exists(e2e::program_path())) << e2e::program_path();
    e2e::TempDir dir;
    std::vector<std::string> launcher{"env", "SDL_VIDEODRIVER=wayland"};
    fs::path program = e2e::program_path();
    const std::string user = session_user();
    if (!user.empty()) {
        // The session's account may not enter the build folder; the program
        // is one self-contained file.
        const passwd* pw = ::getpwnam(user.c_str());
        ASSERT_NE(pw, nullptr);
        ASSERT_EQ(::chown(dir.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
        const fs::path copy = dir.path() / ".program" / "fokulator";
        fs::create_directories(copy.parent_path());
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        program = copy;
        launcher.insert(launcher.begin(), {"runuser", "-u", user, "--"});
    }
    e2e::ProgramProcess process(program, dir.path(), {}, /*keep_display=*/false, launcher);
    bool exited = false;
    struct CloseAtEnd {
        bool& exited;
        ~CloseAtEnd() {
            if (!exited) run({"swaymsg", "-q", "[title=\"^Fokulator$\"] kill"});
        }
    } close_at_end{exited};

    ASSERT_TRUE(wait_until(
        [] {
            return run({"swaymsg", "-q", "[title=\"^Fokulator$\" shell=\"xdg_shell\"] nop"}) == 0;
        },
        20000ms))
        << "no native Wayland window titled Fokulator; stderr: " << process.stderr_text();
    // Floating at a known place and size, so that the layout says where the
    // box is on the output.
    ASSERT_EQ(
        run({"swaymsg", "-q",
             "[title=\"^Fokulator$\"] floating enable, border none, resize set " + std::to_string(k_window_width) +
                 " " + std::to_string(k_window_height) + ", move position 0 0, focus"}),
        0);
    // The program's frames after the new size.
    std::this_thread::sleep_for(1s);
    UiHarness layout(ImVec2(k_window_width, k_window_height));
    layout.frame();
    layout.frame();
    const TraceItem* box = layout.find("Aktivität beim Schließen speichern");
    ASSERT_NE(box, nullptr);
    const ImVec2 at = centre(*box);
    ASSERT_EQ(
        run({FOK_VIRTUAL_POINTER, "click", std::to_string(static_cast<int>(at.x)),
             std::to_string(static_cast<int>(at.y)), std::to_string(k_output_width), std::to_string(k_output_height)}),
        0);

    const std::string title = "Natives Fenster neben Fokulator";
    Child terminal(foot(title));
    ASSERT_TRUE(wait_until([&] { return has_window(title); }, 20000ms));
    ASSERT_TRUE(focus_title(title));
    type_for(3);

    ASSERT_EQ(run({"swaymsg", "-q", "[title=\"^Fokulator$\"] kill"}), 0);
    const auto status = process.wait_exit(20s);
    ASSERT_TRUE(status) << "the program did not exit";
    exited = true;
    EXPECT_EQ(*status, 0) << process.stderr_text();

    const fs::path report = dir.path() / report_file_name();
    ASSERT_TRUE(fs::exists(report)) << "no exit report (the click did not tick the box); stderr: "
                                    << process.stderr_text();
    const std::string text = e2e::read_file(report);
    ASSERT_TRUE(e2e::is_complete_report(text));
    const auto lines = e2e::report_lines(text);
    ASSERT_TRUE(lines.count(title)) << text;
    EXPECT_GE(lines.at(title), 2) << text;
}

}  // namespace
}  // namespace fok::test
