// ActivityApp: the one record of everything the program knows while it runs,
// and the seams through which it reaches the system. Touched on the GUI thread
// only; the save worker talks to it solely through `pending_save`.
#pragma once

#include "app/report/kept_report.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "platform/save_dialog.h"
#include "shell/gui.h"
#include "shell/texture.h"
#include "shell/url_opener.h"
#include "utils/activity_table.h"
#include "utils/duration.h"
#include "utils/one_shot.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

namespace fok {

namespace audio {
class AudioOutput;
}

inline constexpr const char* k_unknown_window = "Unbekanntes Fenster";

// Everything outside the process the app talks to. The shell and main own the
// real ones; tests hand in fakes.
struct Seams {
    Clock& clock;
    ForegroundProbe& probe;
    InputReader& input;
    audio::AudioOutput& audio;
    std::shared_ptr<SaveDialog> save_dialog;
    TextureUploader& textures;
    UrlOpener& url_opener;
    Disk& disk;
};

using SaveReceiver = OneShot<SaveDialogResult>::Receiver;

// The thread of the last save's dialog. It is joined once it is known to be
// done (its answer came, or it finished at exit), never while it may still be
// in the dialog, and let go if the app ends before that.
class SaveWorker {
public:
    SaveWorker() = default;
    SaveWorker(SaveWorker&&) = default;
    SaveWorker& operator=(SaveWorker&&) = delete;
    SaveWorker(const SaveWorker&) = delete;
    SaveWorker& operator=(const SaveWorker&) = delete;
    ~SaveWorker() { let_go(); }

    // The previous thread must be joined or let go first.
    void hold(std::thread thread) { thread_ = std::move(thread); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    void let_go() {
        if (thread_.joinable()) thread_.detach();
    }

private:
    std::thread thread_;
};

struct ActivityApp {
    explicit ActivityApp(const Seams& seams);

    Seams seams;

    // Tracking
    ActivityTable window_times;
    std::string current_title;
    Instant segment_start;
    Instant last_poll;
    Instant last_activity;
    MouseState mouse_snapshot;
    KeyList keys_snapshot;
    bool is_paused = false;
    // Counting resumed and no poll has come since: the window in front may
    // have changed during the pause.
    bool resumed_since_poll = false;
    Duration inactivity_limit = Duration::from_secs(60);
    Duration total_time;
    InputReader& input_state;

    // Target time
    std::string target_input = "00:00";
    std::optional<Duration> target_time;
    bool target_reached = false;

    // Status line
    std::optional<std::string> status_message;
    std::optional<double> status_time;
    // The shown message came from the program on its own (queue_status), not
    // from something the user just did.
    bool status_is_note = false;
    // Notes that came while another message was showing, oldest first; each
    // gets the line once the message before it has had its time.
    std::deque<std::string> status_waiting;
    // Said on the first frame's status line, then cleared: why titles or
    // input come from a fall-back in this session.
    std::string start_note;

    // Windows and their triggers
    bool show_about = false;
    bool show_settings = false;
    std::uint64_t max_rows = 15;
    std::uint32_t settings_click_count = 0;
    std::optional<Instant> click_window_start;
    std::optional<Instant> surprise_shown_at;
    std::unique_ptr<Texture> surprise_texture;
    std::uint32_t about_click_count = 0;
    std::optional<Instant> about_click_window_start;
    std::optional<Instant> dedication_shown_at;
    // The compiled-in pictures the windows decode; kept here so tests can
    // hand in undecodable bytes and reach the failure paths.
    std::span<const unsigned char> surprise_png;
    std::span<const unsigned char> btc_qr_png;

    // Report
    bool save_on_exit = false;
    // While save_on_exit is set, the report is on disk already.
    KeptReport kept_report;
    std::optional<SaveReceiver> pending_save;
    SaveWorker save_worker;
};

// The key a title is counted under: the probe's answer as one line (see
// one_line_title), or "Unbekanntes Fenster" when there is none. Every title
// that enters the table comes through here, whichever backend answered.
std::string foreground_title_key(ForegroundProbe& probe);

// The answer to something the user just did: replaces the old message at
// once, stamps it with the GUI clock and asks for a repaint so it shows at
// once. A note it cuts short waits to be shown again in full (status_line.h).
void set_status(ActivityApp& app, std::string message, Gui& gui);

}  // namespace fok
