// The Wayland session ending under the running program (sway exits, as at a
// logout): its XWayland goes with it, and the program still writes the exit
// report before it ends. In a compositor of its own, since it ends it.
#include "program_on_wayland.h"

namespace fok::test {
namespace {

TEST_F(ProgramOnWayland, SessionEndStillWritesTheExitReport) {
    const std::string window = start_program();
    ASSERT_FALSE(window.empty()) << "no window titled Fokulator; stderr: " << program_->stderr_text();
    ASSERT_TRUE(focus_title("Fokulator"));
    click_at(window, save_on_exit_box(window));

    const std::string title = "Letztes Fenster vor dem Abmelden";
    Child terminal(foot(title));
    ASSERT_TRUE(wait_until([&] { return has_window(title); }, 20000ms));
    ASSERT_TRUE(focus_title(title));
    type_for(3);

    // sway may end before it answers, so swaymsg's own status says nothing.
    run({"swaymsg", "-q", "exit"});
    const auto status = program_->wait_exit(20s);
    ASSERT_TRUE(status) << "the program outlived the session";
    exited_ = true;
    EXPECT_EQ(*status, 1) << program_->stderr_text();
    EXPECT_NE(program_->stderr_text().find("verloren; Fokulator wird beendet."), std::string::npos)
        << program_->stderr_text();

    ASSERT_TRUE(fs::exists(report_path())) << "no exit report; stderr: " << program_->stderr_text();
    const std::string text = e2e::read_file(report_path());
    ASSERT_TRUE(e2e::is_complete_report(text));
    const auto lines = e2e::report_lines(text);
    ASSERT_TRUE(lines.count(title)) << text;
    EXPECT_GE(lines.at(title), 2) << text;
}

}  // namespace
}  // namespace fok::test
