// Program entry: crash hook, window icon, the real seams, then the GUI shell
// until the window closes. Exit status 0, or 1 with "Error: " on stderr when
// the shell cannot start. The command line is ignored.
#include "app/fokulator_app.h"
#include "app/look/window_icon.h"
#include "audio/audio.h"
#include "platform/crash_log.h"
#include "platform/desktop_backend.h"
#include "platform/files.h"
#include "platform/font_files.h"
#include "platform/save_dialog.h"
#include "shell/host.h"
#include "shell/shell.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

// Steps 2 to 4; every seam is dropped when it returns.
int run_program() {
    // 2. Default window options plus the icon when it decodes.
    fok::ShellOptions options;
    options.icon = fok::load_window_icon();

    // The non-GUI seams; they outlive the app the shell drops.
    fok::SystemClock clock;
    fok::DesktopSession session;
    auto probe = session.make_foreground_probe();
    auto input = session.make_input_reader();
    auto audio_output = fok::audio::make_audio_output();
    auto save_dialog = fok::make_save_dialog();

    // 3. Run the shell with the factory.
    // Why this session's titles or input come from a fall-back, if they do:
    // once on the terminal and once on the status line.
    std::string note = session.choice().fallback_note;
    if (!note.empty()) std::fprintf(stderr, "Hinweis: %s\n", note.c_str());

    const auto factory = [&](fok::ShellContext& context) {
        return fok::make_fokulator_app(fok::Seams{clock, *probe, *input, *audio_output, save_dialog, context.textures,
                                                  context.url_opener, fok::system_disk()},
                                       fok::find_system_fonts(), std::exchange(note, {}), context.wake);
    };
    const auto error = fok::run_shell("Fokulator", std::move(options), factory);

    // 4. Exit status.
    if (error) {
        std::fprintf(stderr, "Error: %s\n", error->c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int, char**) {
    // 1. Crash hook first, so everything after it is covered.
    fok::install_crash_hook();
    // Before any thread: it may set the environment.
    fok::keep_session_bus_from_autolaunching();

    const int status = run_program();
    // 5. The end. The report is written by now. A save dialog that did not
    // go when the window closed must not have its libraries unloaded under
    // it; a sound device stuck in its driver must not hold the end either.
    if (fok::save_dialog_holds_process()) {
        std::fprintf(stderr,
                     "Hinweis: Der Speichern-Dialog ließ sich nicht schließen; Fokulator endet, ohne aufzuräumen.\n");
        fok::end_process_past_dialog(status);
    }
    fok::audio::end_process(status);
}
