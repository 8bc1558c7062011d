// Calls a function when a file descriptor has something to read, from a
// thread of its own that only waits on it and never reads: the owner keeps
// reading the descriptor on its own thread, as before. After each call the
// watch rests until the owner has read what was there and arms it again, so
// a descriptor it has not got round to yet cannot make the watch spin.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace fok {

class FdWake {
public:
    // Armed from the start. `wake` runs on the watch's thread.
    FdWake(int fd, std::function<void()> wake);
    // Returns once the thread has ended; `wake` is not called afterwards.
    ~FdWake();
    FdWake(const FdWake&) = delete;
    FdWake& operator=(const FdWake&) = delete;

    // The owner has read everything the descriptor had: call again on the
    // next data.
    void arm();

private:
    void run();

    int fd_;
    std::function<void()> wake_;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable armed_changed_;
    bool armed_ = true;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace fok
