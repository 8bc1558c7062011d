#include "shell/wake.h"

#include <imgui.h>

namespace fok {

bool Wakes::run(FrameSchedule& schedule, std::uint64_t now_ms, WakeParts& parts) {
    bool covered = schedule.window_shows() && parts.covered();
    const FrameStart start = schedule.begin_frame(now_ms, covered);
    parts.begin(start);
    if (!start.gui_frame) {
        parts.step();
        schedule.end_frame({});
        parts.free_released();
        return false;
    }
    const FrameBuilt built = parts.frame();
    if (built.fonts_rebuilt) schedule.fonts_rebuilt();
    if (built.input_queued) schedule.input_queued();
    if (start.show_window) parts.show_window();
    // Asked again: the update's reading brought what the desktop said
    // since, an uncovering among it.
    covered = schedule.window_shows() && parts.covered();
    const bool visible = !covered && schedule.window_shows();
    const std::uint64_t look = visible ? look_of(*ImGui::GetDrawData()) : 0;
    if (schedule.end_frame({visible, look, widgets_.changed()})) parts.present();
    parts.free_released();
    return true;
}

}  // namespace fok
