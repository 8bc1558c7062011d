// Windows has one display system; nothing ever falls back.
#include "platform/desktop_backend.h"

#include <string>
#include <string_view>

namespace fok {

DesktopSession::DesktopSession() : choice_{DesktopBackend::win32, ""} {}

std::unique_ptr<ForegroundProbe> DesktopSession::make_foreground_probe() {
    return fok::make_foreground_probe();
}

std::unique_ptr<InputReader> DesktopSession::make_input_reader() {
    return fok::make_input_reader();
}

void DesktopSession::say_if_unsaid(std::string_view note) {
    if (choice_.fallback_note.empty()) choice_.fallback_note = std::string(note);
}

}  // namespace fok
