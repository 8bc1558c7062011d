// The desktop's own save-file dialog, run on a worker thread. The GUI side can
// cancel a dialog nobody waits for any more (the program is closing), which
// must take the dialog off the screen.
#pragma once

#include "utils/one_shot.h"

#include <chrono>
#include <memory>
#include <string>

namespace fok {

struct SaveDialogResult {
    // cancelled: the user said no, or we took the dialog away ourselves.
    // unavailable: no dialog program could be started at all. failed: one
    // was started but ended in a way that is neither a pick nor the user's
    // cancel (it could not reach the display, was killed, broke).
    enum class Kind { picked, cancelled, unavailable, failed };
    Kind kind = Kind::cancelled;
    // picked: the chosen path, bytes as the system gave them (not always
    // UTF-8 on Linux).
    std::string path;
    // unavailable and failed: a short phrase saying why, naming the dialog
    // and, where it said something, its own first error line
    // ("zenity: cannot open display: :5"). UTF-8, one line.
    std::string reason;
};

// A dialog we take away (the program is closing) that has not gone when
// asked to is ended by force after the grace, and ask() has returned at most
// the slack after that: the program's end waits for the two together, so
// that the dialog never outlives it.
inline constexpr std::chrono::milliseconds k_save_dialog_kill_grace{2000};
inline constexpr std::chrono::milliseconds k_save_dialog_end_slack{500};
// How long the program's end waits for a dialog it took away to be gone and
// its worker to be done.
inline constexpr std::chrono::milliseconds k_save_dialog_exit_wait = k_save_dialog_kill_grace + k_save_dialog_end_slack;

class SaveDialog {
public:
    virtual ~SaveDialog() = default;
    // Blocks until the user picks a file or cancels, or the dialog fails, or
    // `cancel` takes the dialog away (within the grace and slack above). The
    // filter is "Text" for "*.txt". Must be callable from any thread, several
    // times in a run.
    virtual SaveDialogResult ask(const std::string& suggested_name, Cancellation& cancel) = 0;
};

// zenity, else kdialog (Linux); IFileSaveDialog (Windows). Shared so that a
// worker still inside ask() keeps it alive after the shell is gone.
std::shared_ptr<SaveDialog> make_save_dialog();

// True while some ask() is inside a system call that the process's usual end
// would pull the ground from under: on Windows, a worker still in COM with
// the dialog, whose libraries (shell extensions among them) are unloaded by
// that end. On Linux the dialog is a program of its own, which ask() ends by
// force, so never.
bool save_dialog_holds_process();

// The end for a process whose dialog would not go: the standard streams are
// flushed, then the process ends with `status` at once, running no library's
// or runtime's teardown (on Windows TerminateProcess of itself). Everything
// that must survive has to be written already.
[[noreturn]] void end_process_past_dialog(int status);

}  // namespace fok
