// The title of the top-level window in front. None for every case without a
// usable title; callers substitute "Unbekanntes Fenster".
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace fok {

class ForegroundProbe {
public:
    virtual ~ForegroundProbe() = default;
    // UTF-8, at most 255 UTF-16 code units long, never empty.
    virtual std::optional<std::string> foreground_window_title() = 0;
};

// The platform's real probe (X11 or Win32). Never null: without a display it
// answers none.
std::unique_ptr<ForegroundProbe> make_foreground_probe();

}  // namespace fok
