// guard_output: each tone plays on a thread of its own while the caller waits
// no longer than the tone's deadline. Closing an SDL device joins SDL's audio
// thread, and a driver stuck in a write (a sink that stopped reading, a
// headset that dropped out) never lets that thread go, so only a thread that
// is allowed to hang forever may open, play and close a device.
#include "audio/audio.h"

#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace fok::audio {
namespace {

// One tone on its thread. Shared by the thread and the guard, so that an
// abandoned thread that finishes long after still writes into live memory.
struct ToneRun {
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;
    std::optional<OutputError> result;
};

// Tone threads not yet back from the driver, in the whole process: one left
// behind may still be inside it when the process ends.
std::atomic<int> g_tone_threads{0};

// The one place the audio module starts a thread. A tone's thread may be left
// behind forever, stuck in the driver: it owns everything it touches, and
// nothing at exit waits for it.
std::thread start_tone_thread(std::function<void()> body) {
    g_tone_threads.fetch_add(1);
    try {
        return start_thread([body = std::move(body)] {
            body();
            g_tone_threads.fetch_sub(1);
        });
    } catch (...) {
        g_tone_threads.fetch_sub(1);
        throw;
    }
}

bool has_finished(ToneRun& run) {
    std::lock_guard lock(run.mutex);
    return run.finished;
}

class StallGuard final : public AudioOutput {
public:
    explicit StallGuard(std::shared_ptr<AudioOutput> inner) : inner_(std::move(inner)) {}

    ~StallGuard() override {
        if (!thread_.joinable()) return;
        // A thread still in the driver keeps its own share of `inner_`; the
        // process may end with it stuck.
        if (abandoned_ && !has_finished(*abandoned_)) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    StallGuard(const StallGuard&) = delete;
    StallGuard& operator=(const StallGuard&) = delete;

    std::optional<OutputError> play_to_end(SineWave wave, Deadline give_up_at) override {
        if (abandoned_) {
            if (!has_finished(*abandoned_)) return OutputError{OutputError::Stage::stream, k_still_stuck_text};
            // The driver let the abandoned tone go: the device is usable again.
            abandoned_.reset();
            thread_.join();
        }

        auto run = std::make_shared<ToneRun>();
        try {
            thread_ = start_tone_thread([inner = inner_, run, wave = std::move(wave), give_up_at]() mutable {
                auto result = inner->play_to_end(std::move(wave), give_up_at);
                {
                    std::lock_guard lock(run->mutex);
                    run->result = std::move(result);
                    run->finished = true;
                }
                run->finished_cv.notify_all();
            });
        } catch (const std::system_error& e) {
            return OutputError{OutputError::Stage::stream, e.what()};
        }

        std::unique_lock lock(run->mutex);
        if (run->finished_cv.wait_until(lock, give_up_at, [&run] { return run->finished; })) {
            auto result = std::move(run->result);
            lock.unlock();
            thread_.join();
            return result;
        }
        lock.unlock();
        abandoned_ = std::move(run);
        return OutputError{OutputError::Stage::stall, k_stall_text};
    }

    void pause(std::chrono::milliseconds ms) override { inner_->pause(ms); }

private:
    std::shared_ptr<AudioOutput> inner_;
    std::thread thread_;                  // the last tone's, until joined or left behind
    std::shared_ptr<ToneRun> abandoned_;  // the tone given up on, while its thread may still hang
};

}  // namespace

std::unique_ptr<AudioOutput> guard_output(std::shared_ptr<AudioOutput> inner) {
    return std::make_unique<StallGuard>(std::move(inner));
}

void end_process(int status) {
    if (g_tone_threads.load() > 0) {
        // A driver that writes through a C stream (SDL's disk driver does)
        // holds that stream's lock while its write hangs, and exit() takes
        // every stream's lock to flush it (glibc 2.39 and later): the process
        // would never end. Everything of ours is written by now; only the
        // standard streams may still hold text.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    std::exit(status);
}

}  // namespace fok::audio
