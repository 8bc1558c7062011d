// The title of the top-level window in front. None for every case without a
// usable title; callers substitute "Unbekanntes Fenster".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fok {

class ForegroundProbe {
public:
    virtual ~ForegroundProbe() = default;
    // UTF-8, at most 255 UTF-16 code units long, never empty.
    virtual std::optional<std::string> foreground_window_title() = 0;

    // Lets the probe wake the frame loop when the window in front or its
    // title may have changed, so a switch is taken at the next poll the
    // tracking allows instead of the next once-a-second frame. `wake` may be
    // called from any thread; an empty function stops the calls and returns
    // once none is running. Probes that cannot tell never call it.
    virtual void wake_on_change(std::function<void()> wake) { (void)wake; }
    // True while a change has been seen that the last answer does not
    // reflect yet. Never blocks.
    virtual bool change_pending() { return false; }

    // One German sentence for the status line when the probe could not read
    // titles for a while and can again (the desktop dropped its connection
    // and it made a new one); empty otherwise. Each is handed out once.
    // Never blocks.
    virtual std::string take_note() { return {}; }
};

// The platform's real probe for the session as it is now (the same as
// DesktopSession's; see platform/desktop_backend.h). Never null: without a
// display it answers none.
std::unique_ptr<ForegroundProbe> make_foreground_probe();

}  // namespace fok
