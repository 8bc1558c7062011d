// Calls a function when a file descriptor has something to read, from a
// thread of its own that only waits on it and never reads: the owner keeps
// reading the descriptor on its own thread, as before. After each call the
// watch rests until the owner has read what was there and arms it again, so
// a descriptor it has not got round to yet cannot make the watch spin.
// The call comes a moment after the data: news comes in bursts (a window
// manager passing the focus clears the active window, then sets the new
// one), and the loop should read the end of the burst, not its middle.
// The owner's own questions are no news: paused before it asks, the watch
// ignores the answers it reads itself until it arms the watch again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace fok {

class FdWake {
public:
    // Long enough for a window manager's clear-then-set of the active
    // window, short beside the half second a poll may wait anyway.
    static constexpr std::chrono::milliseconds k_burst{30};

    // Armed from the start. `wake` runs on the watch's thread.
    FdWake(int fd, std::function<void()> wake);
    // Returns once the thread has ended; `wake` is not called afterwards.
    ~FdWake();
    FdWake(const FdWake&) = delete;
    FdWake& operator=(const FdWake&) = delete;

    // The owner has read everything the descriptor had: call again on the
    // next data.
    void arm();
    // The owner is about to ask its peer: whatever the descriptor brings
    // until the next arm() is the owner's to read and calls nothing. Data
    // still unread when it arms again calls: it came unasked.
    void pause();

private:
    void run();

    int fd_;
    std::function<void()> wake_;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable armed_changed_;
    bool armed_ = true;
    bool stopping_ = false;
    unsigned pauses_ = 0;  // counts pause() calls, so a readiness can tell it outlived one
    std::thread thread_;
};

// For a probe whose connection brings every change as an event and keeps
// its answer up to date from them: wakes on the connection's data and tells
// whether the answer moved on from the one last handed out.
class AnswerWake {
public:
    // An empty `wake` stops the calls.
    void watch(int fd, std::function<void()> wake) {
        wake_.reset();
        if (wake && fd >= 0) wake_ = std::make_unique<FdWake>(fd, std::move(wake));
    }
    // Call before the owner asks its peer something (see FdWake::pause).
    void asking() {
        if (wake_) wake_->pause();
    }
    // Call after the owner has read everything its connection had.
    bool differs(const std::optional<std::string>& now) {
        if (wake_) wake_->arm();
        return now != answered_;
    }
    // The answer handed out; call after reading the connection as well.
    const std::optional<std::string>& answered(std::optional<std::string> now) {
        if (wake_) wake_->arm();
        answered_ = std::move(now);
        return answered_;
    }

private:
    std::optional<std::string> answered_;
    std::unique_ptr<FdWake> wake_;
};

}  // namespace fok
