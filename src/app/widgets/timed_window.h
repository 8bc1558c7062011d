// The windows that close by themselves 30 s after they opened, or earlier by
// their close control or their own "Schließen"; a picture shown in one goes
// with it. Decides only; the frame draws them.
#pragma once

#include "shell/texture.h"
#include "utils/duration.h"

#include <memory>
#include <optional>

namespace fok {

inline constexpr Duration k_timed_window_life = Duration::from_secs(30);

// A timed window as the app record keeps it: when it opened (none while
// closed) and, for one that shows a picture, the picture's texture.
struct TimedWindow {
    std::optional<Instant>& shown_at;
    std::unique_ptr<Texture>* picture = nullptr;

    bool is_open() const { return shown_at.has_value(); }
    // Closes the window when its time is up at `now`; true when it did.
    bool expire(Instant now);
    // Closes it now; its picture, if any, is released.
    void close();
};

}  // namespace fok
