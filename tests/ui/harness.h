// Runs real frames of the program's GUI without a GPU: the font atlas is
// built, nothing is rendered. Drives them with simulated mouse and keyboard
// and reads back what was drawn through the trace.
#pragma once

#include <algorithm>

#include "app/activity_app.h"
#include "app/look/ui.h"
#include "shell/frame_look.h"
#include "shell/frame_schedule.h"
#include "shell/wake.h"
#include "support/fakes.h"

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace fok {

// Readable failure messages for durations.
void PrintTo(const Duration& d, std::ostream* os);

}  // namespace fok

namespace fok::test {

// Titles of the two windows the click bursts open, spelled out here so that
// a changed title fails the tests.
inline constexpr const char* k_surprise = "🎉 Überraschung! 🎉";
inline constexpr const char* k_dedication = "💖 Eine besondere Nachricht 💖";

class UiHarness : public Gui {
public:
    explicit UiHarness(ImVec2 display_size = ImVec2(1000, 800));
    ~UiHarness() override;

    // Gui: the GUI clock moves on with every frame and step, by its `dt`,
    // as the shell's goes on between frames.
    double time() const override { return gui_time_; }
    void request_repaint() override {
        ++repaints;
        if (schedule_) schedule_->repaint_now();
    }
    void request_repaint_after(double seconds) override {
        last_delayed_repaint = seconds;
        earliest_delayed_repaint = std::min(earliest_delayed_repaint, seconds);
        if (schedule_) schedule_->repaint_after(seconds, now_ms_);
    }

    // One frame of the whole program, after the atlas update the shell makes
    // between frames; GUI time advances by `dt` seconds first.
    void frame(double dt = 1.0 / 60.0);
    // A wake without a frame: the app's step, as the shell's hook runs it,
    // GUI time advanced by `dt` first. Nothing is drawn or traced.
    void step(double dt = 1.0);
    // One wake of the shell's loop at `now_ms` (GUI time: that many
    // milliseconds, or later after frames run outside the loop), run by the
    // shell's own Wakes: the schedule decides from `covered` whether a frame
    // or only the step runs, and is told how it ended (a frame of a window
    // nobody sees is not visible); a frame it puts on the screen counts in
    // `presents`, released textures are freed after the wake. From then on
    // the app's repaint requests go to that schedule, as the shell's do.
    // True when a frame ran.
    bool wake(FrameSchedule& schedule, std::uint64_t now_ms, bool covered);
    // The same, with the cover asked as the shell asks its cover watch:
    // before the schedule decides, and again after a frame's update.
    bool wake(FrameSchedule& schedule, std::uint64_t now_ms, const std::function<bool()>& covered);
    // Before the schedule of wake() goes.
    void leave_schedule() { schedule_ = nullptr; }
    // Moves the mouse onto the item with this text (as drawn in the last
    // frame) and clicks it: hover, press, release, one frame each. Fails the
    // test when no such item was drawn.
    void click(std::string_view text);
    void click_at(ImVec2 pos);
    // Clicks the close control in the title bar of the window with this
    // title (drawn at its top-right corner). Fails the test when the window
    // was not drawn.
    void click_close(std::string_view title);
    void type(std::string_view utf8);
    // Presses and releases a key of the toolkit's key map (ImGuiKey_...).
    void press(int imgui_key);

    const UiTrace& drawn() const { return trace_; }
    const TraceItem* find(std::string_view text) const { return trace_.find(text); }
    bool shows(std::string_view text) const { return trace_.contains(text); }
    // True when a window with this title was drawn in the last frame.
    bool window_open(std::string_view title) const;

    FakeSeams fakes;
    std::unique_ptr<ActivityApp> app;
    int repaints = 0;
    double last_delayed_repaint = -1;
    // The soonest delayed repaint the last frame asked for.
    double earliest_delayed_repaint = 0;
    int atlas_rebuilds = 0;
    // Frames of wake() the schedule had put on the screen.
    int presents = 0;

private:
    class WakeSide;
    // True when the atlas was rebuilt before the frame.
    bool run_frame(double dt);
    void run_step();

    double gui_time_ = 0.0;
    FrameSchedule* schedule_ = nullptr;
    std::uint64_t now_ms_ = 0;
    Wakes wakes_;
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_context_ = nullptr;
    std::unique_ptr<UiContext> ui_;
    UiTrace trace_;
};

// Seconds as a duration, rounded to the nearest nanosecond so that sums of
// decimal fractions land on the instants the tests name.
Duration secs(double s);

// The middle of an item, where a click on it lands.
ImVec2 centre(const TraceItem& item);

// The first item with this text drawn inside the given window, not counting
// the window itself (several windows have a "Schließen").
const TraceItem* find_in(const UiHarness& ui, std::string_view window, std::string_view text);

}  // namespace fok::test
