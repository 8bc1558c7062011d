// Fakes for the platform seams, shared by unit and UI tests: a clock advanced
// by exact nanoseconds, scripted titles and input, recording audio, texture
// and URL seams, a save dialog the test answers, a GUI clock, and a disk that
// records its steps on the way to real files.
#pragma once

#include "app/activity_app.h"
#include "audio/audio.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fok::test {

class FakeClock final : public Clock {
public:
    FakeClock() = default;
    explicit FakeClock(Instant start) : t(start) {}
    Instant now() override {
        ++reads;
        t.nanos += ns_per_read;
        return t;
    }
    void advance(Duration d) { t = t + d; }
    void advance_ms(std::uint64_t ms) { advance(Duration::from_millis(ms)); }
    void advance_ns(std::uint64_t ns) { advance(Duration::from_nanos(ns)); }
    Instant t{1'000'000'000};
    int reads = 0;                 // how often now() was asked
    std::int64_t ns_per_read = 0;  // a clock that moves on by itself with every reading
};

class ScriptedProbe final : public ForegroundProbe {
public:
    std::optional<std::string> foreground_window_title() override {
        ++calls;
        pending = false;
        return title;
    }
    bool change_pending() override { return pending; }
    std::string take_note() override { return std::exchange(note, {}); }
    std::optional<std::string> title = std::string("Editor");
    int calls = 0;
    // A change told of and not read yet, as a real probe's events say.
    bool pending = false;
    // Handed out once, as a probe that made its connection anew does.
    std::string note;
};

class ScriptedInput final : public InputReader {
public:
    MouseState read_mouse() override { return mouse; }
    KeyList read_keys() override { return keys; }
    // Something the tracking step will see as activity.
    void wiggle() { mouse.x += 1; }
    MouseState mouse;
    KeyList keys;
};

// Records every tone and pause in order; fails every tone (`fail`) or one
// chosen call (`fail_on`), or stalls like a device that stopped taking
// samples (`stall_on`): that call blocks, past its deadline too, until the
// test lets the device go. With a stall in play the calls come on another
// thread: read what was recorded after wait_for_stall() or release().
class FakeAudio final : public audio::AudioOutput {
public:
    struct Event {
        enum class Kind { tone, pause };
        Kind kind;
        float frequency = 0;              // tone
        Duration duration{};              // tone
        std::uint32_t total_samples = 0;  // tone
        std::chrono::milliseconds pause{0};
        audio::Deadline deadline{};  // tone
    };
    struct Tone {
        float frequency;
        Duration duration;
    };

    // play_to_end call number `call` (1-based) fails with `error`.
    void fail_on(int call, audio::OutputError error) {
        fail_call_ = call;
        error_ = std::move(error);
    }
    // play_to_end call number `call` (1-based) blocks until release().
    void stall_on(int call) {
        std::lock_guard lock(mutex_);
        stall_call_ = call;
        released_ = false;
    }
    // True once the stalling call is blocked in the device.
    bool wait_for_stall() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, k_patience_fake, [this] { return stalled_; });
    }
    // The same for a test that gave up its share of the fake: the stalled
    // call may free it the moment it returns, so nothing here waits on it.
    void let_go() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // The device takes samples again: the stalled call returns success.
    // True once it has.
    bool release() {
        std::unique_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
        return changed_.wait_for(lock, k_patience_fake, [this] { return !stalled_; });
    }

    std::optional<audio::OutputError> play_to_end(audio::SineWave wave, audio::Deadline give_up_at) override {
        std::unique_lock lock(mutex_);
        ++calls_;
        tones.push_back({wave.frequency, wave.total_duration()});
        events.push_back(
            Event{Event::Kind::tone, wave.frequency, wave.total_duration(), wave.total_samples, {}, give_up_at});
        if (calls_ == stall_call_ && !released_) {
            stalled_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            stalled_ = false;
            changed_.notify_all();
        }
        if (fail) return audio::OutputError{audio::OutputError::Stage::stream, "kein Audiogerät"};
        if (calls_ == fail_call_) return error_;
        return std::nullopt;
    }
    void pause(std::chrono::milliseconds ms) override {
        std::lock_guard lock(mutex_);
        ++pauses;
        events.push_back(Event{Event::Kind::pause, 0, {}, 0, ms, {}});
    }
    int tone_calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::vector<Event> events;
    std::vector<Tone> tones;
    int pauses = 0;
    bool fail = false;

private:
    static constexpr std::chrono::seconds k_patience_fake{20};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    int fail_call_ = 0;
    int stall_call_ = 0;
    bool stalled_ = false;
    bool released_ = false;
    audio::OutputError error_{audio::OutputError::Stage::stream, ""};
};

class CountingTextures final : public TextureUploader {
public:
    void* upload(const std::string& name, int width, int height, const std::uint8_t*) override {
        uploads.push_back({name, width, height});
        ++live;
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(uploads.size()));
    }
    // The app lets go of it; it is freed at the next free_released, as the
    // shell frees its own after the frame that may still draw it.
    void release(void*) override {
        --live;
        ++waiting;
    }
    void free_released() {
        freed += waiting;
        waiting = 0;
    }
    struct Upload {
        std::string name;
        int width;
        int height;
    };
    std::vector<Upload> uploads;
    int live = 0;     // uploaded and not released
    int waiting = 0;  // released, not freed yet
    int freed = 0;
};

// The GUI clock and the repaint requests, without a GUI.
class FakeGui final : public Gui {
public:
    double time() const override { return now; }
    void request_repaint() override { ++repaints; }
    void request_repaint_after(double) override {}
    double now = 0.0;
    int repaints = 0;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void open_url(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// Guards waits on other threads against a hang; no test expects to come near it.
inline constexpr std::chrono::seconds k_patience{20};

// Each ask() blocks until the test answers it, or (when it honours
// cancellation) until the GUI side cancels: one that is never answered is a
// dialog that stalls, and without honour_cancel one that does not even go
// away at exit. The answer can be any end the real dialogs have: a pick, the
// user's cancel, no dialog program, or a failure with the dialog's reason.
// Records what it was asked.
class ScriptedDialog final : public SaveDialog {
public:
    explicit ScriptedDialog(bool honour_cancel = true) : honour_cancel_(honour_cancel) {}

    static SaveDialogResult picked(std::string path) {
        SaveDialogResult r;
        r.kind = SaveDialogResult::Kind::picked;
        r.path = std::move(path);
        return r;
    }
    static SaveDialogResult cancelled() { return {}; }
    static SaveDialogResult failing(SaveDialogResult::Kind kind, std::string reason) {
        SaveDialogResult r;
        r.kind = kind;
        r.reason = std::move(reason);
        return r;
    }

    SaveDialogResult ask(const std::string& suggested_name, Cancellation& cancel) override {
        // Registered before the call is recorded: a test that drops the app
        // as soon as it sees the call must find the cancellation in place.
        // Outside the lock: an already cancelled registration runs at once.
        cancel.on_cancel([this] {
            std::lock_guard lock(mutex_);
            saw_cancel_ = true;
            changed_.notify_all();
        });
        {
            std::lock_guard lock(mutex_);
            names_.push_back(suggested_name);
            changed_.notify_all();
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return answer_.has_value() || (honour_cancel_ && saw_cancel_); });
        SaveDialogResult result;
        if (answer_) result = *std::exchange(answer_, std::nullopt);
        lock.unlock();
        cancel.clear();
        return result;
    }

    void answer(SaveDialogResult r) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(r);
        changed_.notify_all();
    }

    // True once ask() has been entered `n` times.
    bool wait_for_calls(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, k_patience, [&] { return names_.size() >= n; });
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }
    bool saw_cancel() {
        std::lock_guard lock(mutex_);
        return saw_cancel_;
    }

private:
    const bool honour_cancel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
    std::optional<SaveDialogResult> answer_;
    bool saw_cancel_ = false;
};

// The system's disk with every step written down first, so a test sees the
// order of a write, which file each step was on and how often it forces;
// `fail_writes` makes the bytes not fit, as on a full disk (`full_folder`:
// only in that folder), `fail_syncs` makes the disk fail to keep them, and
// `refuse_replacing` makes the files named there refuse to be replaced, as
// an immutable file does (or, on Windows, one another program holds open).
// With `numbers_by_place` a file's number is its name, as FAT numbers a
// file by its place in the folder, and nothing can be held: a file made
// under a deleted file's name gets that file's number. With `holds` off
// only nothing is held, as on Windows, and the file system's own numbers
// pass on as it hands them out.
class RecordingDisk final : public Disk {
public:
    enum class Step { write, move, force_folder, force_file, remove };

    Target look_up(const std::string& path) override { return real_.look_up(path); }
    FileWriteResult write_in_place(const std::string& path, std::string_view contents) override {
        return real_.write_in_place(path, contents);
    }
    FileWriteResult write_temporary(const std::string& folder, std::string_view contents, std::string& temp) override {
        if (fail_writes || (full_folder && folder == *full_folder)) {
            record(Step::write, folder);
            return {FileWriteResult::Kind::write_failed, 28, "No space left on device", {}};
        }
        FileWriteResult result = real_.write_temporary(folder, contents, temp);
        record(Step::write, result.ok() ? temp : folder);
        return result;
    }
    FileWriteResult move_into_place(const std::string& temp, const std::string& path, Placement placement) override {
        record(Step::move, temp);
        if (placement == Placement::replace && refuse_replacing.count(path) && real_.identity(path)) {
            return {FileWriteResult::Kind::refused, 1, "Operation not permitted", {}};
        }
        return real_.move_into_place(temp, path, placement);
    }
    void force_folder(const std::string& folder) override {
        record(Step::force_folder, folder);
        real_.force_folder(folder);
    }
    FileWriteResult force_file(const std::string& path) override {
        record(Step::force_file, path);
        if (fail_syncs) return {FileWriteResult::Kind::write_failed, 5, "Input/output error", {}};
        return real_.force_file(path);
    }
    bool remove(const std::string& path) override {
        record(Step::remove, path);
        return real_.remove(path);
    }
    std::optional<FileState> state(const std::string& path) override {
        std::optional<FileState> real = real_.state(path);
        if (real && numbers_by_place) real->id.index = std::hash<std::string>{}(path);
        return real;
    }
    bool reads_as(const std::string& path, std::string_view contents) override {
        return real_.reads_as(path, contents);
    }
    std::unique_ptr<Hold> hold(const std::string& path) override {
        if (numbers_by_place || !holds) return std::make_unique<Hold>();
        return real_.hold(path);
    }

    std::vector<Step> steps;
    // What each step acted on: the temporary file (the folder when none was
    // made) for a write, the temporary file for a move, the folder or file
    // forced, the file removed.
    std::vector<std::string> paths;
    bool fail_writes = false;
    bool fail_syncs = false;
    std::optional<std::string> full_folder;
    std::set<std::string> refuse_replacing;
    bool numbers_by_place = false;
    bool holds = true;

private:
    void record(Step step, const std::string& path) {
        steps.push_back(step);
        paths.push_back(path);
    }

    Disk& real_ = system_disk();
};

// All seams as fakes, ready to build an ActivityApp from.
struct FakeSeams {
    FakeClock clock;
    ScriptedProbe probe;
    ScriptedInput input;
    FakeAudio audio;
    std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
    CountingTextures textures;
    RecordingUrlOpener url;
    RecordingDisk disk;

    Seams seams() { return Seams{clock, probe, input, audio, dialog, textures, url, disk}; }
};

// Counts the bytes handed to the disk beneath it (a RecordingDisk, or the
// system's), for what rewrites cost over a day; every step passes through.
class ByteCountingDisk final : public Disk {
public:
    explicit ByteCountingDisk(Disk& inner) : inner_(inner) {}

    Target look_up(const std::string& path) override { return inner_.look_up(path); }
    FileWriteResult write_in_place(const std::string& path, std::string_view contents) override {
        count(contents);
        return inner_.write_in_place(path, contents);
    }
    FileWriteResult write_temporary(const std::string& folder, std::string_view contents, std::string& temp) override {
        count(contents);
        return inner_.write_temporary(folder, contents, temp);
    }
    FileWriteResult move_into_place(const std::string& temp, const std::string& path, Placement placement) override {
        return inner_.move_into_place(temp, path, placement);
    }
    void force_folder(const std::string& folder) override { inner_.force_folder(folder); }
    FileWriteResult force_file(const std::string& path) override { return inner_.force_file(path); }
    bool remove(const std::string& path) override { return inner_.remove(path); }
    std::optional<FileState> state(const std::string& path) override { return inner_.state(path); }
    bool reads_as(const std::string& path, std::string_view contents) override {
        return inner_.reads_as(path, contents);
    }
    std::unique_ptr<Hold> hold(const std::string& path) override { return inner_.hold(path); }

    std::uint64_t bytes = 0;  // handed to every write so far
    int writes = 0;

private:
    void count(std::string_view contents) {
        bytes += contents.size();
        ++writes;
    }
    Disk& inner_;
};

}  // namespace fok::test
