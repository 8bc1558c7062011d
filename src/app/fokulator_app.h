// The program's answer to the shell's hooks: per-frame update, exit hook
// (save at exit), clear colour and the fixed answers.
#pragma once

#include "app/activity_app.h"
#include "platform/font_files.h"
#include "shell/shell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fok {

// start_note: shown once on the status line of the first frame; may be empty.
// wake: brings the shell's next frame forward; the probe calls it when the
// window in front changes, for as long as the app lives.
std::unique_ptr<ShellApp> make_fokulator_app(const Seams& seams, const std::optional<FontFiles>& fonts,
                                             std::string start_note = {}, std::function<void()> wake = {});

}  // namespace fok
