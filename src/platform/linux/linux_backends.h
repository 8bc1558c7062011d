// The Linux implementations of the foreground probe and the input reader, by
// display system, for the factory in desktop_backend_linux.cpp to pick from.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/foreground.h"
#include "platform/input.h"
#include "platform/linux/backend_rule.h"

namespace fok::x11 {
// Never null: without an X display they answer none and unchanged readings.
std::unique_ptr<ForegroundProbe> make_foreground_probe();
std::unique_ptr<InputReader> make_input_reader();
}  // namespace fok::x11

namespace fok::wayland {
// The input reader asks the compositor to say idle this long after the last
// input.
inline constexpr std::chrono::milliseconds k_idle_after{1000};
// Where the compositor's notification stops while an idle inhibitor holds, a
// fresh canary notification is given this long to go idle before the
// reader takes the compositor to be holding idle off; its verdict is taken
// at the first reading after that time.
inline constexpr std::chrono::milliseconds k_canary_verdict{300};
// Null when $WAYLAND_DISPLAY names no reachable compositor or it lacks the
// globals the implementation needs.
std::unique_ptr<ForegroundProbe> make_foreground_probe();
std::unique_ptr<InputReader> make_input_reader();
}  // namespace fok::wayland

namespace fok::kde {
// Start-up waits this long for the first report of KWin's script. A KWin
// that has not sent it by then (a busy log-in) is asked again in the
// background, and `until_kwin_answers` stands in until it does.
inline constexpr std::chrono::milliseconds k_first_report_timeout{2000};
// A call to KWin unanswered this long is sent again, each time waiting twice
// as long, up to the longest; after an error answer the next call waits as
// long before it goes.
inline constexpr std::chrono::milliseconds k_first_patience{500};
inline constexpr std::chrono::milliseconds k_longest_patience{30000};
// Our scripts' names in KWin: this prefix, the bus name of the connection
// that loaded it (the owner, which lives exactly as long as the probe) and a
// number counted per connection.
inline constexpr std::string_view k_script_prefix = "fokulator-active-window-";

// Null without a session bus or KWin on it, or when no script file could be
// made. Scripts that an earlier run on the same bus left loaded in KWin when
// it died are unloaded. `until_kwin_answers` (may be empty: none) is made only
// when KWin has not answered within k_first_report_timeout.
std::unique_ptr<ForegroundProbe> make_foreground_probe(
    std::function<std::unique_ptr<ForegroundProbe>()> until_kwin_answers = {});
}  // namespace fok::kde

namespace fok::gnome {
inline constexpr char k_shell_name[] = "org.gnome.Shell";

// GNOME Shell on Wayland, over the session bus. The probe asks Fokulator's
// shell extension; null without a session bus or without org.gnome.Shell on
// it. While the extension does not answer the probe answers none, and it
// picks the titles up once the extension is enabled.
std::unique_ptr<ForegroundProbe> make_foreground_probe();
// Whether the extension answers right now (waits up to the start-up timeout
// of the session bus).
bool extension_answers();
// Answering, or else what GNOME Shell says of it (and whether it is on disk
// when the shell knows none), so that the choice of backend can tell the
// user what stands in the way. A few round trips of the start-up timeout.
GnomeExtension extension_state();
// What GNOME Shell says of the extension `uuid`, and where it knows none,
// whether one is on disk where the shell looks; never `answering`.
GnomeExtension shell_view_of_extension(std::string_view uuid);
// Null when the owner of org.gnome.Shell offers no Mutter idle monitor.
std::unique_ptr<InputReader> make_input_reader();
}  // namespace fok::gnome
