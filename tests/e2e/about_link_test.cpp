// The real program on a real X desktop (scripts/with-xvfb): the About
// window's link starts the desktop's opener program with the maker's page as
// its one argument and with none of the settings the program keeps for
// itself (SIGPIPE ignored). A small program of ours stands in for xdg-open,
// found first on PATH, and reports what it was started with.
#include "e2e/desktop.h"
#include "ui/harness.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;

// Where the GUI lays out `label` at the window's size, with the About
// window opened by a click on "?" first when `about_open`, from a run of the
// same GUI without a GPU.
std::optional<Geometry> laid_out(const std::string& window, const std::string& label, bool about_open) {
    const auto size = window_geometry(window);
    if (!size) return std::nullopt;
    test::UiHarness layout(ImVec2(static_cast<float>(size->width), static_cast<float>(size->height)));
    layout.frame();
    layout.frame();
    if (about_open) {
        layout.click("?");
        layout.frame();
    }
    const TraceItem* item = layout.find(label);
    if (item == nullptr) return std::nullopt;
    return Geometry{static_cast<int>(item->min.x), static_cast<int>(item->min.y),
                    static_cast<int>(item->max.x - item->min.x), static_cast<int>(item->max.y - item->min.y)};
}

void click_on(const std::string& window, const Geometry& g) {
    click_in_window(window, g.x + g.width / 2, g.y + g.height / 2);
}

unsigned long long mask_of(const std::string& status, const std::string& field) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << "no " << field << " in " << status;
    return ~0ull;
}

// The C library's own signals, which glibc's posix_spawn leaves ignored in
// every child and which no program can name.
unsigned long long library_signals() {
    unsigned long long out = 0;
    for (int sig = 32; sig < SIGRTMIN; ++sig) out |= 1ull << (sig - 1);
    return out;
}

TEST(AboutLink, StartsTheOpenerWithTheUrlAndDefaultSignals) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
    TempDir dir;
    TempDir bin;
    TempDir report;
    fs::create_symlink(FOK_SIGNAL_REPORT, bin.path() / "xdg-open");
    std::optional<ProgramProcess> program;
    {
        const char* path = std::getenv("PATH");
        const ScopedEnv opener_first("PATH", bin.path().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        const ScopedEnv report_dir("FOK_REPORT_DIR", report.path().string());
        program.emplace(program_path(), dir.path());
    }
    const std::string window = wait_for_window_of(program->pid(), "^Fokulator$");
    ASSERT_FALSE(window.empty()) << program->stderr_text();
    std::this_thread::sleep_for(1s);

    const auto about = laid_out(window, "?", false);
    const auto link = laid_out(window, FOK_MAKER_WEB_HOST, true);
    ASSERT_TRUE(about && link) << "the layout has no \"?\" or no link";
    click_on(window, *about);
    std::this_thread::sleep_for(500ms);
    click_on(window, *link);

    const fs::path status_file = report.path() / "status";
    for (int i = 0; i < 100 && !fs::exists(status_file); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(status_file)) << "the opener was not started";
    const std::string status = read_file(status_file);
    EXPECT_EQ(mask_of(status, "SigIgn") & ~library_signals(), 0u) << status;
    EXPECT_EQ(mask_of(status, "SigBlk"), 0u) << status;
    EXPECT_EQ(read_file(report.path() / "arguments"), std::string(FOK_MAKER_WEB_URL) + "\n");

    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(20s), std::optional<int>(0));
}

}  // namespace
}  // namespace fok::e2e
