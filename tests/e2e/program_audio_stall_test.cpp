// The real program with a sound device that hangs (scripts/with-xvfb): SDL's
// disk driver writes into a FIFO that a reader holds open and never reads,
// as a stalled sound server or a headset that dropped out leaves a player.
// When the target alert comes, the window goes on counting and keeping its
// report, the status line tells the user the tone failed, and closing the
// window ends the program at once.
#include "app/report/kept_report.h"
#include "app/report/report_file.h"
#include "app/widgets/status_line.h"
#include "audio/audio.h"
#include "e2e/desktop.h"
#include "e2e/program_day.h"
#include "support/wait.h"
#include "ui/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;
using test::wait_until;

const std::string k_save_on_exit = "Aktivität beim Schließen speichern";
// The shortest target there is, as the field takes it.
constexpr std::chrono::minutes k_target{1};
const std::string k_target_text = "00:01";
const std::string k_stall_status = std::string("Fehler beim Abspielen des Beeps: ") + audio::k_stall_text;
const std::string k_stall_log_line = std::string("Fehler beim Abspielen des Tons: ") + audio::k_stall_text;
// How soon alt+F4 must end the program with the sound device still stuck.
// Nothing on the way out may wait for the sound at all, so this is no
// allowance for audio: it covers the window manager handing on the key, the
// exit hook's last report and the process ending, on a busy test machine.
// It is what the user was promised for closing with a stalled device.
constexpr std::chrono::seconds k_close_bound{2};

// A FIFO with a reader that never reads, filled to the brim so that the
// driver's first write blocks. The reader stays open until the object goes,
// after the program: a write without any reader would be a SIGPIPE instead
// of a stall.
class UnreadFifo {
public:
    explicit UnreadFifo(fs::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) return;
        reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) return;
        const std::vector<char> block(4096, 0);
        while (::write(writer, block.data(), block.size()) > 0) {
        }
        ::close(writer);
    }
    ~UnreadFifo() {
        if (reader_ >= 0) ::close(reader_);
    }
    UnreadFifo(const UnreadFifo&) = delete;
    UnreadFifo& operator=(const UnreadFifo&) = delete;
    bool ready() const { return reader_ >= 0; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    int reader_ = -1;
};

// Where the GUI lays out the status line showing `message` at the window's
// size, from a run of the same GUI without a GPU.
std::optional<Geometry> status_line_with(const Geometry& size, const std::string& message) {
    test::UiHarness layout(ImVec2(static_cast<float>(size.width), static_cast<float>(size.height)));
    layout.frame();
    layout.app->status_message = message;
    layout.app->status_time = layout.time();
    layout.frame();
    layout.frame();
    const TraceItem* item = layout.find(message);
    if (item == nullptr) return std::nullopt;
    return Geometry{static_cast<int>(item->min.x), static_cast<int>(item->min.y),
                    static_cast<int>(item->max.x - item->min.x), static_cast<int>(item->max.y - item->min.y)};
}

// The columns, first and last, that hold light text pixels in the rows of
// `band`, across the whole width of the window; none when the rows are empty.
std::optional<std::pair<int, int>> ink_columns(const std::string& window, const Geometry& size, const Geometry& band) {
    const Geometry rows{0, band.y, size.width, band.height};
    const std::vector<std::uint32_t> pixels = window_pixels(window, rows);
    if (pixels.size() != static_cast<std::size_t>(size.width) * static_cast<std::size_t>(band.height)) {
        return std::nullopt;
    }
    int first = size.width, last = -1;
    for (int y = 0; y < band.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * size.width + x];
            if (((p >> 16) & 0xff) > 160 && ((p >> 8) & 0xff) > 160 && (p & 0xff) > 160) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    if (last < 0) return std::nullopt;
    return std::pair{first, last};
}

std::optional<int> kept_total(const fs::path& report) {
    const auto lines = report_lines(read_file(report));
    const auto it = lines.find("Gesamtzeit");
    if (it == lines.end()) return std::nullopt;
    return it->second;
}

TEST(StalledSoundDevice, TheAlertNeitherFreezesTheWindowNorHoldsItsClose) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
    ASSERT_TRUE(fs::exists(program_path())) << program_path();
    TempDir dir;
    UnreadFifo fifo(dir.path() / "stalled.fifo");
    ASSERT_TRUE(fifo.ready());

    const auto started = SteadyClock::now();
    ProgramProcess program(program_path(), dir.path(),
                           {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + fifo.path().string()});
    const std::string window = wait_for_window_of(program.pid(), "^Fokulator$");
    ASSERT_FALSE(window.empty()) << "no window; stderr: " << program.stderr_text();
    std::this_thread::sleep_for(500ms);  // the shell's first frames
    const auto size = window_geometry(window);
    ASSERT_TRUE(size);

    // What the status row shows, told by the columns its text covers
    // against where the same GUI without a GPU draws a given sentence.
    constexpr int k_slack = 4;  // glyph bearings at either end
    std::optional<std::pair<int, int>> ink;
    const auto shows = [&](const Geometry& sentence) {
        ink = ink_columns(window, *size, sentence);
        return ink && std::abs(ink->first - sentence.x) <= k_slack &&
               std::abs(ink->second - (sentence.x + sentence.width)) <= k_slack;
    };
    const auto seen = [&] {
        return ink ? std::to_string(ink->first) + ".." + std::to_string(ink->second) : std::string("nothing");
    };
    const auto target_set = status_line_with(*size, "Soll-Zeit gesetzt auf " + k_target_text);
    const auto stall_told = status_line_with(*size, k_stall_status);
    ASSERT_TRUE(target_set && stall_told);
    ASSERT_LT(stall_told->x + stall_told->width, size->width) << "the sentence does not fit the window";
    ASSERT_GT(std::abs(stall_told->width - target_set->width), 4 * k_slack);

    // The target typed into its field: the alert comes once that much has
    // been counted.
    const auto field = widget_in(window, "Soll-Zeit");
    ASSERT_TRUE(field);
    click_in_window(window, field->x + field->width / 2, field->y + field->height / 2);
    std::this_thread::sleep_for(500ms);
    // Held for a moment: a press and release within one frame of the
    // toolkit selects nothing here.
    run_tool({"xdotool", "keydown", "ctrl", "keydown", "a"});
    std::this_thread::sleep_for(200ms);
    run_tool({"xdotool", "keyup", "a", "keyup", "ctrl"});
    std::this_thread::sleep_for(200ms);
    run_tool({"xdotool", "type", "--delay", "100", k_target_text});
    run_tool({"xdotool", "key", "Return"});
    ASSERT_TRUE(wait_until([&] { return shows(*target_set); }, 3s))
        << "the target was not taken: the status row shows " << seen() << ", its sentence spans " << target_set->x
        << ".." << target_set->x + target_set->width;
    // Its message moves the panel down while it shows: the box is clicked
    // where the layout without a message has it once that has gone.
    std::this_thread::sleep_for(std::chrono::duration<double>(k_status_seconds + 1.0));

    // The box ticked: the report is kept on disk from now on.
    const auto box = widget_in(window, k_save_on_exit);
    ASSERT_TRUE(box);
    ASSERT_TRUE(tick_check_box(window, *box));
    const fs::path report = dir.path() / report_file_name();
    ASSERT_TRUE(wait_until([&] { return fs::exists(report); }, 3s)) << program.stderr_text();

    // Input well within the inactivity limit keeps the count running, until
    // the tone has been given up.
    const fs::path log = dir.path() / "panic_log.txt";
    const auto nudge = [] { run_tool({"xdotool", "mousemove_relative", "--", "1", "1"}); };
    const auto stalled_logged = [&] { return read_file(log).find(k_stall_log_line) != std::string::npos; };
    const auto alert_due = started + k_target;
    // Meanwhile the window's pixels are watched: the count on screen changes
    // every second, so the longest stretch without a change tells how long
    // the alert held the GUI thread (plus up to one frame period).
    const auto whole = Geometry{0, 0, size->width, size->height};
    std::vector<std::uint32_t> last_pixels = window_pixels(window, whole);
    auto last_change = SteadyClock::now();
    auto last_nudge = last_change;
    std::chrono::duration<double> longest_still{0};
    std::optional<SteadyClock::time_point> given_up;
    while (SteadyClock::now() < alert_due + 30s) {
        if (SteadyClock::now() - last_nudge > 5s) {
            nudge();
            last_nudge = SteadyClock::now();
        }
        std::vector<std::uint32_t> pixels = window_pixels(window, whole);
        if (pixels != last_pixels) {
            longest_still = std::max<std::chrono::duration<double>>(longest_still, SteadyClock::now() - last_change);
            last_change = SteadyClock::now();
            last_pixels = std::move(pixels);
            if (given_up) break;  // the first frame after the tone was given up
        }
        if (!given_up && stalled_logged()) given_up = SteadyClock::now();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(given_up) << "no stall in the log: " << read_file(log) << "\nstderr: " << program.stderr_text();
    EXPECT_EQ(read_file(log), k_stall_log_line + "\n") << "one line, for the one abandoned tone";

    // The status line says it while it shows (the toolkit's 5 s): the stall's
    // sentence, not the target's before it.
    EXPECT_TRUE(wait_until([&] { return shows(*stall_told); }, 3s))
        << "the status row shows " << seen() << ", the stall's sentence spans " << stall_told->x << ".."
        << stall_told->x + stall_told->width;

    // The run goes on: the kept report grows past the alert.
    const auto at_alert = kept_total(report);
    ASSERT_TRUE(at_alert) << read_file(report);
    const auto grown = [&] {
        const auto now = kept_total(report);
        return now && *now >= *at_alert + static_cast<int>(KeptReport::k_rewrite_every.secs);
    };
    const auto growth_limit = SteadyClock::now() + 3 * std::chrono::seconds(KeptReport::k_rewrite_every.secs);
    while (!grown() && SteadyClock::now() < growth_limit) {
        nudge();
        std::this_thread::sleep_for(1s);
    }
    EXPECT_TRUE(grown()) << "the kept report stopped at " << *at_alert << " s:\n" << read_file(report);

    // Closed by the window manager: no sound may hold the close, so it ends
    // within k_close_bound, SDL's thread still stuck.
    activate(window);
    const auto close_pressed = SteadyClock::now();
    run_tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    const auto limit = 4 * k_close_bound;
    const auto status = program.wait_exit(limit);
    const auto closed_after = SteadyClock::now() - close_pressed;
    ASSERT_TRUE(status) << "still running " << limit.count() << " s after alt+F4; stderr: " << program.stderr_text();
    EXPECT_EQ(*status, 0) << program.stderr_text();
    EXPECT_LE(closed_after, k_close_bound);
    std::printf(
        "[ measured ] the tone was given up %.2f s after the alert was due; the window stood still for at most "
        "%.2f s meanwhile; alt+F4 closed in %.3f s\n",
        seconds_between(alert_due, *given_up), longest_still.count(),
        std::chrono::duration<double>(closed_after).count());

    // The exit report holds the whole run, alert and all.
    const std::string final_text = read_file(report);
    EXPECT_TRUE(is_complete_report(final_text)) << final_text;
    const auto final_total = kept_total(report);
    ASSERT_TRUE(final_total);
    EXPECT_GE(*final_total, *at_alert + static_cast<int>(KeptReport::k_rewrite_every.secs)) << final_text;
}

}  // namespace
}  // namespace fok::e2e
