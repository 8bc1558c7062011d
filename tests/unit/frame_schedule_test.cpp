// The frame loop's decisions, driven the way the shell drives them: wait as
// long as the schedule says unless an event comes first, take every event
// that is there, run a frame when one is due, tell it how the frame looks.
// The clock is a plain millisecond count the driver moves; each case reads
// as one rule of the loop and shows when frames ran and which were drawn.
#include "shell/frame_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fok {
namespace {

// What happens at a moment of the script: an event arrives, the world the
// frames see changes, or the app's update asks for something.
struct Happening {
    enum What {
        event,        // an SDL event of this kind arrives
        moves_until,  // input every 5 ms from `at` until `value` ms
        look,         // from now on the frames look like `value`
        cover,        // another window covers ours entirely
        uncover,      // ... and no longer
        widgets,      // the first frame from now finds the widgets' state changed
        asks_after,   // the first frame from now asks for a repaint in `value` s
        fonts,        // the first frame from now rebuilds the atlas
        queued,       // `value` input events reach the toolkit, which takes one per frame
    };
    std::uint64_t at = 0;
    What what = event;
    FrameEvent kind = FrameEvent::input;
    double value = 0;
};

Happening at(std::uint64_t ms, FrameEvent kind) {
    return {ms, Happening::event, kind, 0};
}
Happening moves(std::uint64_t from, std::uint64_t until) {
    return {from, Happening::moves_until, FrameEvent::input, static_cast<double>(until)};
}
Happening looks(std::uint64_t ms, int look) {
    return {ms, Happening::look, FrameEvent::input, double(look)};
}
Happening covered(std::uint64_t ms) {
    return {ms, Happening::cover};
}
Happening uncovered(std::uint64_t ms) {
    return {ms, Happening::uncover};
}
Happening widgets_change(std::uint64_t ms) {
    return {ms, Happening::widgets};
}
Happening asks_repaint_after(std::uint64_t ms, double seconds) {
    return {ms, Happening::asks_after, FrameEvent::input, seconds};
}
Happening fonts_rebuilt(std::uint64_t ms) {
    return {ms, Happening::fonts};
}
Happening queues(std::uint64_t ms, int events) {
    return {ms, Happening::queued, FrameEvent::input, static_cast<double>(events)};
}

// Runs the loop until `until` ms and tells its wakes: "T" for a frame at T
// ms that was not drawn, "T drawn", "T shown drawn" for the one that showed
// the window, "T step" for a wake that ran only the app's step and no
// frame, and "closed at T" when the loop ended.
std::string run_loop(const std::vector<Happening>& script, std::uint64_t until) {
    std::vector<std::pair<std::uint64_t, FrameEvent>> events;
    std::vector<Happening> world;
    for (const Happening& h : script) {
        if (h.what == Happening::event) {
            events.emplace_back(h.at, h.kind);
        } else if (h.what == Happening::moves_until) {
            for (std::uint64_t t = h.at; t <= static_cast<std::uint64_t>(h.value); t += 5) {
                events.emplace_back(t, FrameEvent::input);
            }
        } else {
            world.push_back(h);
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<bool> used(world.size(), false);

    FrameSchedule schedule;
    std::uint64_t now = 0;
    std::size_t next_event = 0;
    int queued = 0;  // input events the toolkit holds
    std::string frames;
    const auto note = [&frames](const std::string& what) { frames += (frames.empty() ? "" : ", ") + what; };
    for (int turns = 0; turns < 100000 && schedule.running(); ++turns) {
        // The wait ends with its timeout or with the first event that comes
        // before it; every event there by then is taken.
        const std::uint64_t timeout = now + static_cast<std::uint64_t>(schedule.wait_ms(now));
        if (next_event < events.size() && events[next_event].first <= timeout) {
            now = std::max(now, events[next_event].first);
        } else {
            now = timeout;
        }
        if (now > until) break;
        for (; next_event < events.size() && events[next_event].first <= now; ++next_event) {
            schedule.on_event(events[next_event].second);
        }
        if (!schedule.running()) {
            note("closed at " + std::to_string(now));
            break;
        }
        if (schedule.wait_ms(now) > 0) continue;

        int look = 1;
        bool is_covered = false;
        for (const Happening& h : world) {
            if (h.at > now) continue;
            if (h.what == Happening::look) look = static_cast<int>(h.value);
            if (h.what == Happening::cover) is_covered = true;
            if (h.what == Happening::uncover) is_covered = false;
        }
        const FrameStart start = schedule.begin_frame(now, schedule.window_shows() && is_covered);
        // The widgets, the atlas and the toolkit's input change only in a
        // frame; a step can only ask for the next wake.
        bool widgets_changed = false;
        for (std::size_t i = 0; i < world.size(); ++i) {
            const Happening& h = world[i];
            if (h.at > now || used[i]) continue;
            const bool frame_only =
                h.what == Happening::widgets || h.what == Happening::fonts || h.what == Happening::queued;
            if (frame_only && !start.gui_frame) continue;
            if (h.what == Happening::widgets) widgets_changed = true;
            if (h.what == Happening::asks_after) schedule.repaint_after(h.value, now);
            if (h.what == Happening::fonts) schedule.fonts_rebuilt();
            if (h.what == Happening::queued) queued += static_cast<int>(h.value);
            used[i] = true;
        }
        if (!start.gui_frame) {
            schedule.end_frame({});
            note(std::to_string(now) + " step");
            continue;
        }
        if (queued > 0) --queued;
        if (queued > 0) schedule.input_queued();
        const bool visible = schedule.window_shows() && !is_covered;
        const bool drawn =
            schedule.end_frame({visible, visible ? static_cast<std::uint64_t>(look) : 0, widgets_changed});
        note(std::to_string(now) + (start.show_window ? " shown" : "") + (drawn ? " drawn" : ""));
    }
    return frames;
}

struct Case {
    const char* rule;
    std::vector<Happening> script;
    std::uint64_t until;
    const char* frames;
};

const Case k_cases[] = {
    {"the first frame is drawn unseen and shows the window; an idle window gets a frame a second, none drawn",
     {},
     3000,
     "0 shown drawn, 1000, 2000, 3000"},
    {"a window shown or exposed has lost its pixels: it is drawn at once, not at the cap",
     {at(5, FrameEvent::shown)},
     1100,
     "0 shown drawn, 5 drawn, 1005"},
    {"a size change loses the pixels too: drawn at once, not at the cap",
     {at(10, FrameEvent::resized)},
     1100,
     "0 shown drawn, 10 drawn, 1010"},
    {"input makes a frame due, but not within 33 ms of the last; woken early, the loop waits on",
     {at(10, FrameEvent::input)},
     1100,
     "0 shown drawn, 33, 1033"},
    {"a pointer moving every 5 ms gets a frame every 33 ms, about 30 a second, its events joined",
     {moves(5, 200)},
     1300,
     "0 shown drawn, 33, 66, 99, 132, 165, 198, 231, 1231"},
    {"input that leaves the look as it was is not drawn and earns no further frame",
     {at(100, FrameEvent::input)},
     1200,
     "0 shown drawn, 100, 1100"},
    {"after input, a frame that looks different is drawn and earns one settle frame",
     {looks(100, 2), at(100, FrameEvent::input)},
     1200,
     "0 shown drawn, 100 drawn, 133, 1133"},
    {"the once-a-second frame draws a changed look but earns no settle frame",
     {looks(500, 2)},
     2100,
     "0 shown drawn, 1000 drawn, 2000"},
    {"a covered window runs only the step each second, no frame",
     {covered(50)},
     3100,
     "0 shown drawn, 1000 step, 2000 step, 3000 step"},
    {"input to a covered window (keys with the focus on it) runs a frame that draws nothing; seen again, it is "
     "drawn even if unchanged",
     {covered(500), at(600, FrameEvent::input), uncovered(1500)},
     2700,
     "0 shown drawn, 600, 1600 drawn, 2600"},
    {"a covered window earns no settle frame for a changed look; the second after its input is a step",
     {covered(50), looks(100, 2), at(100, FrameEvent::input)},
     1200,
     "0 shown drawn, 100, 1100 step"},
    {"a minimised window runs only the step each second; restored, it is drawn at once",
     {at(500, FrameEvent::hidden), at(2200, FrameEvent::shown)},
     3300,
     "0 shown drawn, 500 step, 1500 step, 2200 drawn, 3200"},
    {"a minimised window does not draw a changed look; restored, it draws it at once and settles",
     {at(500, FrameEvent::hidden), looks(700, 2), at(2200, FrameEvent::shown)},
     3300,
     "0 shown drawn, 500 step, 1500 step, 2200 drawn, 2233, 3233"},
    {"a window hidden (unmapped, another workspace) and shown again beneath others stays with steps until seen",
     {covered(50), at(500, FrameEvent::hidden), at(1700, FrameEvent::shown), uncovered(2500)},
     3800,
     "0 shown drawn, 500 step, 1500 step, 1700 step, 2700 drawn, 3700"},
    {"the first frame runs and shows the window even when it opens beneath others",
     {covered(0)},
     2100,
     "0 shown, 1000 step, 2000 step"},
    {"a wake while covered runs the step at once, and the app's repaint_after a step then",
     {covered(50), at(400, FrameEvent::wake), asks_repaint_after(400, 0.25)},
     1700,
     "0 shown drawn, 400 step, 650 step, 1650 step"},
    {"a rebuilt atlas while covered earns one more frame, for sizes fitted to the text",
     {covered(50), at(100, FrameEvent::input), fonts_rebuilt(100)},
     2200,
     "0 shown drawn, 100, 1100, 2100 step"},
    {"a move to another display while covered runs a frame for the new scale",
     {covered(5), at(10, FrameEvent::display_changed)},
     1100,
     "0 shown drawn, 33, 1033 step"},
    {"a size change while covered runs a frame at once",
     {covered(5), at(10, FrameEvent::resized)},
     1100,
     "0 shown drawn, 10, 1010 step"},
    {"a move to another display draws the window anew, at the cap",
     {at(10, FrameEvent::display_changed)},
     1100,
     "0 shown drawn, 33 drawn, 1033"},
    {"a wake (a window switch) runs a frame at once; the app's repaint_after brings the next one then",
     {at(400, FrameEvent::wake), asks_repaint_after(400, 0.25)},
     1700,
     "0 shown drawn, 400, 650, 1650"},
    {"a repaint asked for after a fraction of a millisecond comes at the next whole millisecond",
     {asks_repaint_after(0, 0.1004)},
     1200,
     "0 shown drawn, 101, 1101"},
    {"a repaint asked for sooner than the cap, or in the past, waits for the cap",
     {asks_repaint_after(0, -1.0), asks_repaint_after(33, 0.010)},
     1100,
     "0 shown drawn, 33, 66, 1066"},
    {"a repaint asked for later than a second does not put off the once-a-second frame",
     {asks_repaint_after(0, 5.0)},
     2100,
     "0 shown drawn, 1000, 2000"},
    {"a change of the widgets' state earns one more frame",
     {at(100, FrameEvent::input), widgets_change(100)},
     1200,
     "0 shown drawn, 100, 133, 1133"},
    {"a change of the widgets' state earns one more frame even while covered",
     {covered(50), at(100, FrameEvent::input), widgets_change(100)},
     1200,
     "0 shown drawn, 100, 133, 1133 step"},
    {"a rebuilt atlas is drawn though the look is the same",
     {at(100, FrameEvent::input), fonts_rebuilt(100)},
     1200,
     "0 shown drawn, 100 drawn, 1100"},
    {"input the toolkit still holds runs the next frames back to back until it is all taken, not one a second",
     {at(100, FrameEvent::input), queues(100, 4)},
     1200,
     "0 shown drawn, 100, 100, 100, 100, 1100"},
    {"held input runs frames at once even while the window is covered",
     {covered(50), at(100, FrameEvent::input), queues(100, 2)},
     1200,
     "0 shown drawn, 100, 100, 1100 step"},
    {"a close ends the loop before any further frame",
     {at(500, FrameEvent::input), at(500, FrameEvent::close)},
     2000,
     "0 shown drawn, closed at 500"},
};

TEST(FrameSchedule, FollowsTheRulesOfTheFrameLoop) {
    for (const Case& c : k_cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(run_loop(c.script, c.until), c.frames);
    }
}

}  // namespace
}  // namespace fok
