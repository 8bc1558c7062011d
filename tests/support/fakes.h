// Fakes for the platform seams, shared by unit and UI tests: a clock advanced
// by exact nanoseconds, scripted titles and input, recording audio, texture
// and URL seams, and a save dialog the test answers.
#pragma once

#include "app/activity_app.h"
#include "audio/audio.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fok::test {

class FakeClock final : public Clock {
public:
    Instant now() override { return t; }
    void advance(Duration d) { t = t + d; }
    void advance_ms(std::uint64_t ms) { advance(Duration::from_millis(ms)); }
    void advance_ns(std::uint64_t ns) { advance(Duration::from_nanos(ns)); }
    Instant t{1'000'000'000};
};

class ScriptedProbe final : public ForegroundProbe {
public:
    std::optional<std::string> foreground_window_title() override {
        ++calls;
        return title;
    }
    std::optional<std::string> title = std::string("Editor");
    int calls = 0;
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

class FakeAudio final : public audio::AudioOutput {
public:
    std::optional<audio::OutputError> play_to_end(audio::SineWave wave) override {
        tones.push_back({wave.frequency, wave.duration});
        if (fail) return audio::OutputError{audio::OutputError::Stage::stream, "kein Audiogerät"};
        return std::nullopt;
    }
    void pause(std::chrono::milliseconds) override { ++pauses; }
    struct Tone {
        float frequency;
        Duration duration;
    };
    std::vector<Tone> tones;
    int pauses = 0;
    bool fail = false;
};

class CountingTextures final : public TextureUploader {
public:
    void* upload(const std::string& name, int width, int height, const std::uint8_t*) override {
        uploads.push_back({name, width, height});
        ++live;
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(uploads.size()));
    }
    void release(void*) override { --live; }
    struct Upload {
        std::string name;
        int width;
        int height;
    };
    std::vector<Upload> uploads;
    int live = 0;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void open_url(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

// Guards waits on other threads against a hang; no test expects to come near it.
inline constexpr std::chrono::seconds k_patience{20};

// Each ask() blocks until the test answers it, or (when it honours
// cancellation) until the GUI side cancels. Records what it was asked.
class ScriptedDialog final : public SaveDialog {
public:
    explicit ScriptedDialog(bool honour_cancel = true) : honour_cancel_(honour_cancel) {}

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

// All seams as fakes, ready to build an ActivityApp from.
struct FakeSeams {
    FakeClock clock;
    ScriptedProbe probe;
    ScriptedInput input;
    FakeAudio audio;
    std::shared_ptr<ScriptedDialog> dialog = std::make_shared<ScriptedDialog>();
    CountingTextures textures;
    RecordingUrlOpener url;

    Seams seams() { return Seams{clock, probe, input, audio, dialog, textures, url}; }
};

}  // namespace fok::test
