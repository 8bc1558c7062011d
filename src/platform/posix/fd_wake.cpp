#include "platform/posix/fd_wake.h"

#include "platform/thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace fok {

FdWake::FdWake(int fd, std::function<void()> wake) : fd_(fd), wake_(std::move(wake)) {
    if (fd_ < 0 || pipe2(stop_, O_CLOEXEC) != 0) return;
    thread_ = start_thread([this] { run(); });
}

FdWake::~FdWake() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        armed_changed_.notify_all();
        const char byte = 0;
        while (write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    for (int end : stop_) {
        if (end >= 0) close(end);
    }
}

void FdWake::arm() {
    {
        std::lock_guard lock(mutex_);
        if (armed_) return;
        armed_ = true;
    }
    armed_changed_.notify_all();
}

void FdWake::pause() {
    std::lock_guard lock(mutex_);
    armed_ = false;
    ++pauses_;
}

void FdWake::run() {
    for (;;) {
        unsigned pauses_before = 0;
        {
            std::unique_lock lock(mutex_);
            armed_changed_.wait(lock, [this] { return armed_ || stopping_; });
            if (stopping_) return;
            pauses_before = pauses_;
        }
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        // A peer that hung up stays readable for ever; the owner learns of
        // it on its own reads, and waking it at every frame would not help.
        if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        {
            std::lock_guard lock(mutex_);
            // Paused while this thread waited: the data is the answer to
            // the owner's own question, which it reads itself.
            if (!armed_) continue;
            // Paused, read and armed again between the poll and here: the
            // readiness may have been that answer, already read. Only data
            // still there is news.
            if (pauses_ != pauses_before) {
                pollfd still{fd_, POLLIN, 0};
                if (poll(&still, 1, 0) <= 0 || (still.revents & POLLIN) == 0) continue;
            }
            armed_ = false;
        }
        // The rest of the burst; a stop request cuts the wait short.
        pollfd stop{stop_[0], POLLIN, 0};
        if (poll(&stop, 1, static_cast<int>(k_burst.count())) > 0) return;
        wake_();
    }
}

}  // namespace fok
