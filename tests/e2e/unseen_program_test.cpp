// The real program on a real X desktop (scripts/with-xvfb) while nobody sees
// its window: two instances live through the same stretch side by side, one
// in sight, one covered by the titled window in front of both, through a
// pause at the idle limit and the input that ends it. The covered one runs
// no frame while covered, yet keeps taking titles and counting; once shown
// again its window shows what the visible one shows (the title in front, its
// time, the total: told by the frames the program traces as it presents
// them, and seen in the window's own pixels), and its report is the visible
// one's. Whether a title's glyphs are ready in the first frame shown is the
// GUI tests' (tests/ui/glyphs_test.cpp): the pixels here are sampled once a
// frame has stayed on screen, which that first frame seldom does.
#include "app/frame.h"
#include "app/report/report_file.h"
#include "app/tracking/tracking.h"
#include "app/widgets/table_columns.h"
#include "e2e/desktop.h"
#include "e2e/program_day.h"
#include "shell/frame_schedule.h"
#include "ui/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;

const std::string k_save_on_exit = "Aktivität beim Schließen speichern";

// How many lines of the program's trace, from byte `from` on (up to byte
// `to`), are exactly `line`.
int count_lines(const std::string& text, std::size_t from, std::size_t to, const std::string& line) {
    std::istringstream in(text.substr(from, to - from));
    int n = 0;
    for (std::string l; std::getline(in, l);) n += l == line;
    return n;
}

std::chrono::milliseconds as_millis(Duration d) {
    return std::chrono::milliseconds(d.secs * 1000 + d.nanos / 1'000'000);
}

// A text a frame put on the screen (the program's FOK_TRACE_SHOWN), and where.
struct ShownText {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string text;
};

struct ShownFrame {
    long long n = 0;
    long long clock_ns = 0;  // the program's clock when it was presented
    std::vector<ShownText> texts;
};

// The frames the trace tells of from byte `from` on, each one whole.
std::vector<ShownFrame> shown_frames(const std::string& trace, std::size_t from) {
    std::vector<ShownFrame> frames;
    std::istringstream in(trace.substr(std::min(from, trace.size())));
    std::optional<ShownFrame> open;
    for (std::string line; std::getline(in, line);) {
        ShownFrame f;
        ShownText t;
        int used = 0;
        long long n = 0;
        if (std::sscanf(line.c_str(), "presented %lld %lld", &f.n, &f.clock_ns) == 2) {
            open = f;
        } else if (open &&
                   std::sscanf(line.c_str(), "shown %lf %lf %lf %lf %n", &t.x0, &t.y0, &t.x1, &t.y1, &used) == 4 &&
                   used > 0) {
            t.text = line.substr(static_cast<std::size_t>(used));
            open->texts.push_back(std::move(t));
        } else if (open && std::sscanf(line.c_str(), "end %lld", &n) == 1 && n == open->n) {
            frames.push_back(std::move(*open));
            open.reset();
        } else {
            open.reset();
        }
    }
    return frames;
}

// What the test asks of a frame: the row of the title in front (its title
// and its time) and the total.
enum class Cell { title, time, total };
constexpr Cell k_cells[] = {Cell::title, Cell::time, Cell::total};
const char* name_of(Cell cell) {
    return cell == Cell::title ? "title" : cell == Cell::time ? "time" : "total";
}

std::map<Cell, ShownText> cells_of(const ShownFrame& frame, const std::string& title) {
    std::map<Cell, ShownText> cells;
    for (const ShownText& t : frame.texts) {
        if (t.text == title) cells[Cell::title] = t;
        if (t.text.rfind("Gesamtzeit: ", 0) == 0) cells[Cell::total] = t;
    }
    const auto row = cells.find(Cell::title);
    if (row == cells.end()) return cells;
    // The time is the text on the title's line under the time column's
    // header, left of the next column's.
    const auto columns = table_columns();
    const auto time_column = std::find_if(columns.begin(), columns.end(),
                                          [](const TableColumn& c) { return std::string_view(c.header) == "Zeit"; });
    if (time_column == columns.end()) return cells;
    const auto header_x = [&](const char* header) -> std::optional<double> {
        for (const ShownText& t : frame.texts) {
            if (t.text == header && t.y0 < row->second.y0) return t.x0;
        }
        return std::nullopt;
    };
    const std::optional<double> from = header_x(time_column->header);
    if (!from) return cells;
    const std::optional<double> to =
        std::next(time_column) == columns.end() ? std::nullopt : header_x(std::next(time_column)->header);
    for (const ShownText& t : frame.texts) {
        if (t.y0 == row->second.y0 && t.x0 >= *from && (!to || t.x0 < *to)) cells[Cell::time] = t;
    }
    return cells;
}

// "HH:MM:SS" at the end of a text, in seconds.
std::optional<int> seconds_in(const std::string& text) {
    int h = 0, m = 0, s = 0;
    const auto at = text.size() >= 8 ? text.size() - 8 : 0;
    if (std::sscanf(text.c_str() + at, "%d:%d:%d", &h, &m, &s) != 3) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

// How much of each pixel of a text's rectangle in the window the text
// covers, from the pixel the text is drawn from: the text is white over the
// rectangle's background (its most common colour, which differs between
// the table's rows). The same text drawn at the same place in its column
// covers the same pixels alike, but for the blend's rounding.
struct Ink {
    int width = 0;
    std::vector<int> cover;  // 0 .. 255
    int lit() const {
        return static_cast<int>(std::count_if(cover.begin(), cover.end(), [](int c) { return c > 128; }));
    }
    // Pixels that differ by more than the rounding of two blends.
    int differences(const Ink& other) const {
        if (width != other.width || cover.size() != other.cover.size()) return static_cast<int>(cover.size()) + 1;
        int n = 0;
        for (std::size_t i = 0; i < cover.size(); ++i) n += std::abs(cover[i] - other.cover[i]) > 24;
        return n;
    }
};

// The ink as text, a row a line: '#' mostly covered, '+' touched.
std::string picture(const Ink& ink) {
    std::string out;
    for (std::size_t i = 0; i < ink.cover.size(); ++i) {
        out += ink.cover[i] > 128 ? '#' : ink.cover[i] > 24 ? '+' : '.';
        if (ink.width > 0 && (i + 1) % static_cast<std::size_t>(ink.width) == 0) out += '\n';
    }
    return out;
}

std::optional<Ink> ink_of(const std::string& window, const ShownText& t) {
    const int x = static_cast<int>(std::floor(t.x0));
    const int y = static_cast<int>(std::floor(t.y0));
    const Geometry area{x, y, static_cast<int>(std::ceil(t.x1)) - x, static_cast<int>(std::ceil(t.y1)) - y};
    const std::vector<std::uint32_t> pixels = window_pixels(window, area);
    if (pixels.empty() ||
        pixels.size() != static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height)) {
        return std::nullopt;
    }
    const auto brightness = [](std::uint32_t p) {
        return static_cast<int>(std::max({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff}));
    };
    std::map<std::uint32_t, int> colours;
    for (const std::uint32_t p : pixels) ++colours[p];
    const std::uint32_t background = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                                         return a.second < b.second;
                                     })->first;
    const int floor_level = brightness(background);
    if (floor_level >= 255) return std::nullopt;
    Ink ink;
    ink.width = area.width;
    for (const std::uint32_t p : pixels) {
        ink.cover.push_back(std::clamp((brightness(p) - floor_level) * 255 / (255 - floor_level), 0, 255));
    }
    return ink;
}

// What a window showed at one moment: the frame on the screen as the trace
// tells it, and the window's pixels of its cells, read while that frame
// stayed on the screen.
struct Sample {
    ShownFrame frame;
    std::map<Cell, ShownText> cells;
    std::map<Cell, Ink> ink;
    // Per cell, whether its text first came in this frame: characters the
    // atlas lacked show the fallback glyph in that frame, their own from
    // the next one on.
    std::map<Cell, bool> fresh;
};

// A frame is read once it has been on the screen for a frame gap at least,
// so that its pixels have surely reached the X server.
std::optional<Sample> sample_of(const ProgramProcess& process, const std::string& window, std::size_t from,
                                const std::string& title) {
    const auto settled = std::chrono::milliseconds(FrameSchedule::k_min_frame_gap_ms);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::vector<ShownFrame> before = shown_frames(process.stderr_text(), from);
        if (before.empty()) return std::nullopt;
        const auto presented_at = SteadyClock::time_point(std::chrono::nanoseconds(before.back().clock_ns));
        if (SteadyClock::now() < presented_at + settled) {
            std::this_thread::sleep_until(presented_at + settled);
            continue;
        }
        Sample sample{before.back(), cells_of(before.back(), title), {}, {}};
        for (const auto& [cell, text] : sample.cells) {
            if (auto ink = ink_of(window, text)) sample.ink[cell] = std::move(*ink);
            const auto earlier = std::find_if(before.begin(), before.end() - 1, [&](const ShownFrame& f) {
                return std::any_of(f.texts.begin(), f.texts.end(),
                                   [&](const ShownText& t) { return t.text == text.text; });
            });
            sample.fresh[cell] = earlier == before.end() - 1;
        }
        const std::vector<ShownFrame> after = shown_frames(process.stderr_text(), from);
        if (after.back().n == sample.frame.n) return sample;
    }
    return std::nullopt;
}

struct Instance {
    TempDir dir;
    std::unique_ptr<ProgramProcess> process;
    std::string window;
};

void start(Instance& instance, const fs::path& program) {
    instance.process = std::make_unique<ProgramProcess>(
        program, instance.dir.path(),
        std::vector<std::string>{"FOK_TRACE_WAKES=1", "FOK_TRACE_TITLES=1", "FOK_TRACE_SHOWN=1"});
    instance.window = wait_for_window_of(instance.process->pid(), "^Fokulator$", 30);
}

TEST(UnseenProgram, CoveredItCountsAsInSightWithoutFramesAndPausesAtTheLimit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X server: run under scripts/with-xvfb";
    ASSERT_TRUE(fs::exists(program_path())) << program_path();
    // The limit the program starts with, and a covered stretch past it by
    // twenty polls: the pause must come at the limit, not at the end.
    const Duration limit = test::UiHarness().app->inactivity_limit;
    const auto poll = as_millis(k_poll_interval);
    const auto covered_for = as_millis(limit) + 20 * poll;
    // Each program runs a wake at least this often, seen or not.
    const auto frame_gap = as_millis(k_longest_frame_gap);

    // Side by side, small enough that one window can cover the one at the
    // right and leave the one at the left in sight, tall enough that the
    // table shows its rows whole below the pause notice.
    Instance seen;
    Instance covered;
    const auto seen_started = SteadyClock::now();
    start(seen, program_path());
    ASSERT_FALSE(seen.window.empty()) << "no window; stderr: " << seen.process->stderr_text();
    const auto covered_started = SteadyClock::now();
    start(covered, program_path());
    ASSERT_FALSE(covered.window.empty()) << "no window; stderr: " << covered.process->stderr_text();
    run_tool({"xdotool", "windowsize", seen.window, "600", "560"});
    run_tool({"xdotool", "windowmove", seen.window, "0", "0"});
    run_tool({"xdotool", "windowsize", covered.window, "600", "560"});
    run_tool({"xdotool", "windowmove", covered.window, "660", "0"});
    std::this_thread::sleep_for(frame_gap);  // the new sizes are laid out and drawn
    for (Instance* instance : {&seen, &covered}) {
        const auto box = widget_in(instance->window, k_save_on_exit);
        ASSERT_TRUE(box) << "the layout has no check box " << k_save_on_exit;
        ASSERT_TRUE(tick_check_box(instance->window, *box));
    }
    const auto last_input = SteadyClock::now();

    // The titled window takes the front over the right one, all of it.
    const std::string title = "Vorn im Test – verdeckt ✓";
    TestWindow front(title);
    run_tool({"xdotool", "windowsize", front.id(), "640", "800"});
    run_tool({"xdotool", "windowmove", front.id(), "640", "0"});
    activate(front.id());
    const auto in_front_since = SteadyClock::now();
    // Losing the focus is input for the window: frames may settle it.
    std::this_thread::sleep_for(2 * frame_gap);
    const std::size_t cover_mark = covered.process->stderr_text().size();
    const std::size_t seen_mark = seen.process->stderr_text().size();

    // Meanwhile, how each text looks in the window in sight: the same text
    // lights the same pixels in the other window once it shows it.
    const auto sample_every = frame_gap / 4;
    struct Looks {
        Ink ink;
        bool fresh = false;  // from the frame its text first came in
    };
    std::map<std::string, Looks> seen_ink;
    int seen_samples = 0;
    int ink_disagrees = 0;
    const auto sample_seen = [&] {
        const std::optional<Sample> sample = sample_of(*seen.process, seen.window, 0, title);
        if (!sample) return;
        ++seen_samples;
        for (const auto& [cell, ink] : sample->ink) {
            const Looks looks{ink, sample->fresh.at(cell)};
            const auto [known, first] = seen_ink.emplace(sample->cells.at(cell).text, looks);
            if (first) continue;
            if (const int n = known->second.ink.differences(ink); n > 0) {
                std::printf("in sight, \"%s\" looked otherwise%s: %d pixels\n", known->first.c_str(),
                            known->second.fresh ? " than in its first frame" : "", n);
                if (!known->second.fresh) ++ink_disagrees;
            }
            known->second = looks;
        }
    };
    while (SteadyClock::now() + sample_every < in_front_since + covered_for) {
        sample_seen();
        std::this_thread::sleep_for(sample_every);
    }
    std::this_thread::sleep_until(in_front_since + covered_for);
    const std::string covered_trace = covered.process->stderr_text();
    const std::size_t show_mark = covered_trace.size();
    const std::string seen_trace = seen.process->stderr_text();
    // Moved down out of the way: the right one shows again, the titled one
    // stays in front.
    run_tool({"xdotool", "windowmove", front.id(), "640", "620"});
    // What the window shows again, sampled with the one in sight until the end.
    std::vector<Sample> shown_again;
    const auto sample_both_until = [&](SteadyClock::time_point until) {
        while (SteadyClock::now() + sample_every < until) {
            sample_seen();
            if (auto sample = sample_of(*covered.process, covered.window, show_mark, title)) {
                shown_again.push_back(std::move(*sample));
            }
            std::this_thread::sleep_for(sample_every);
        }
        std::this_thread::sleep_until(until);
    };
    sample_both_until(SteadyClock::now() + frame_gap);
    ASSERT_EQ(run_tool({"xdotool", "mousemove_relative", "--", "5", "5"}).status, 0);
    const auto woken = SteadyClock::now();
    sample_both_until(woken + 5 * frame_gap);

    ASSERT_EQ(::kill(seen.process->pid(), SIGTERM), 0);
    ASSERT_EQ(::kill(covered.process->pid(), SIGTERM), 0);
    const auto ended = SteadyClock::now();
    for (Instance* instance : {&seen, &covered}) {
        const auto status = instance->process->wait_exit(20s);
        ASSERT_TRUE(status) << "the program did not end after SIGTERM";
        EXPECT_EQ(*status, 0) << instance->process->stderr_text();
    }

    // While covered: only steps, one a second at least, and no frame; in
    // sight, the other ran frames all along.
    const int steps = count_lines(covered_trace, cover_mark, show_mark, "wake step");
    const int frames = count_lines(covered_trace, cover_mark, show_mark, "wake frame");
    const auto covered_secs = std::chrono::duration_cast<std::chrono::seconds>(covered_for - 2 * frame_gap).count();
    std::printf("covered for %lld s: %d steps, %d frames; in sight: %d frames\n", static_cast<long long>(covered_secs),
                steps, frames, count_lines(seen_trace, seen_mark, seen_trace.size(), "wake frame"));
    EXPECT_EQ(frames, 0) << "frames ran for a window nobody saw";
    EXPECT_GE(steps, covered_secs - 1) << "the logic did not run each second";
    EXPECT_GE(count_lines(seen_trace, seen_mark, seen_trace.size(), "wake frame"), covered_secs - 1);
    const std::string after = covered.process->stderr_text().substr(show_mark);
    EXPECT_GT(count_lines(after, 0, after.size(), "wake frame"), 0) << "no frame once it showed again";
    EXPECT_NE(covered_trace.find(" " + title + "\n"), std::string::npos) << "the title in front was not taken";

    // Shown again, the window shows at once what the one in sight shows: the
    // title in front, its time (within a second) and the total (but for the
    // start's lead, as in the reports). Told by the frames put on the screen.
    const double start_gap = seconds_between(seen_started, covered_started);
    const std::vector<ShownFrame> seen_frames = shown_frames(seen.process->stderr_text(), seen_mark);
    const std::vector<ShownFrame> covered_frames = shown_frames(covered.process->stderr_text(), show_mark);
    ASSERT_FALSE(covered_frames.empty()) << "no frame reached the screen once it showed again";
    ASSERT_FALSE(seen_frames.empty()) << "the window in sight put no frame on the screen";
    EXPECT_EQ(cells_of(covered_frames.front(), title).size(), std::size(k_cells))
        << "the first frame shown again lacks the title's row or the total";
    // Each shows whole seconds, rounded down; the frame beside is up to half
    // a frame gap away; and each instance takes the resume at its own poll.
    const double time_slack = 1.0 + std::ceil(std::chrono::duration<double>(frame_gap / 2 + poll).count());
    for (const ShownFrame& frame : covered_frames) {
        const auto cells = cells_of(frame, title);
        if (cells.size() != std::size(k_cells)) continue;
        const ShownFrame& beside =
            *std::min_element(seen_frames.begin(), seen_frames.end(), [&](const ShownFrame& a, const ShownFrame& b) {
                return std::llabs(a.clock_ns - frame.clock_ns) < std::llabs(b.clock_ns - frame.clock_ns);
            });
        const auto seen_cells = cells_of(beside, title);
        ASSERT_EQ(seen_cells.size(), std::size(k_cells)) << "the window in sight lacks the title's row";
        const auto time = seconds_in(cells.at(Cell::time).text);
        const auto seen_time = seconds_in(seen_cells.at(Cell::time).text);
        const auto total = seconds_in(cells.at(Cell::total).text);
        const auto seen_total = seconds_in(seen_cells.at(Cell::total).text);
        ASSERT_TRUE(time && seen_time && total && seen_total) << "a time is not HH:MM:SS";
        EXPECT_NEAR(*time, *seen_time, time_slack) << "frame " << frame.n;
        EXPECT_NEAR(*total, *seen_total - start_gap, 2) << "frame " << frame.n;
    }
    // And by the window's pixels: each of the three lights what the same
    // text lit in the window in sight.
    std::printf("%d samples in sight (%zu texts), %zu shown again\n", seen_samples, seen_ink.size(),
                shown_again.size());
    EXPECT_EQ(ink_disagrees, 0) << "the same text looked different in the window in sight";
    std::map<Cell, int> matched;
    for (const Sample& sample : shown_again) {
        for (const Cell cell : k_cells) {
            if (!sample.ink.count(cell)) continue;
            const Ink& ink = sample.ink.at(cell);
            const std::string& text = sample.cells.at(cell).text;
            EXPECT_GT(ink.lit(), 0) << "nothing shows where the frame drew " << text;
            const auto known = seen_ink.find(text);
            if (known == seen_ink.end()) continue;
            EXPECT_EQ(known->second.ink.differences(ink), 0)
                << "the window shows other pixels than the one in sight for " << text << ":\n"
                << picture(ink) << "in sight:\n"
                << picture(known->second.ink);
            ++matched[cell];
        }
    }
    for (const Cell cell : k_cells) {
        EXPECT_GT(matched[cell], 0) << "no sample to compare the " << name_of(cell) << " with the window in sight";
    }

    // The same report within a second, but for what each saw before the
    // test's window came: the first started a few seconds sooner, with
    // nothing or the other's window in front.
    const std::string seen_text = read_file(seen.dir.path() / report_file_name());
    const std::string covered_text = read_file(covered.dir.path() / report_file_name());
    ASSERT_TRUE(is_complete_report(seen_text)) << seen.process->stderr_text();
    ASSERT_TRUE(is_complete_report(covered_text)) << covered.process->stderr_text();
    const auto seen_lines = report_lines(seen_text);
    const auto covered_lines = report_lines(covered_text);
    std::printf("in sight:\n%scovered:\n%s", seen_text.c_str(), covered_text.c_str());
    ASSERT_TRUE(seen_lines.count(title)) << seen_text;
    ASSERT_TRUE(covered_lines.count(title)) << covered_text;
    EXPECT_NEAR(covered_lines.at(title), seen_lines.at(title), 1);
    // A second, and one more: each start is measured from before its
    // process began, and each total rounds down.
    EXPECT_NEAR(covered_lines.at("Gesamtzeit"), seen_lines.at("Gesamtzeit") - start_gap, 2);

    // The pause came at the limit and the input ended it: the window in
    // front has the limit's share of the covered stretch and the seconds
    // after the input, not the whole stretch.
    const double before_pause = seconds_between(in_front_since, last_input + as_millis(limit));
    const double after_input = seconds_between(woken, ended);
    EXPECT_GE(covered_lines.at(title), before_pause + after_input - 3) << covered_text;
    EXPECT_LE(covered_lines.at(title), before_pause + after_input + 2) << covered_text;
    EXPECT_LT(covered_lines.at(title), seconds_between(in_front_since, woken) - 5)
        << "the stretch past the limit was counted:\n"
        << covered_text;
}

}  // namespace
}  // namespace fok::e2e
