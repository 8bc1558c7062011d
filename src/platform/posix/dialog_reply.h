// What a save dialog program's end means: its exit, its reply on stdout and
// what it said on stderr, turned into a pick, a cancel or a failure with a
// reason the user can read. Pure: the child is run elsewhere.
#pragma once

#include "platform/save_dialog.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace fok {

// The longest error line taken into a reason, in bytes (a cut one ends in
// "…").
inline constexpr std::size_t k_dialog_error_line_max = 160;

struct DialogEnd {
    enum class How { exited, killed, unknown };
    How how = How::unknown;    // unknown: reaped by someone else, no status
    int status = 0;            // exit code or signal number
    bool ended_by_us = false;  // our cancellation sent it SIGTERM
    std::string output;        // stdout, as much as was kept
    bool output_cut = false;   // more came than was kept
    std::string errors;        // stderr, as much as was kept
};

// Asked only for a silent exit 1 (which GDK also gives when its display goes
// away under it): none while a display the dialog could use is there,
// otherwise a phrase saying there is none.
using DisplayCheck = std::function<std::optional<std::string>()>;

// `program` names the dialog in the reason ("zenity"). A reason is valid
// UTF-8 and one line.
SaveDialogResult interpret_dialog_end(const std::string& program, const DialogEnd& end, const DisplayCheck& no_display);

}  // namespace fok
