// The descriptor watch against a real pipe and its real thread: unasked data
// wakes once until the owner arms it again, and the answers to the owner's
// own questions, read while the watch is paused, wake nothing.
#include "platform/posix/fd_wake.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace fok {
namespace {

class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(ends_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        close(ends_[0]);
        close(ends_[1]);
    }
    int reader() const { return ends_[0]; }
    void send() const {
        const char byte = 1;
        ASSERT_EQ(write(ends_[1], &byte, 1), 1);
    }
    // What the owner does with its connection: reads all that is there.
    void drain() const {
        char bytes[16];
        while (read(ends_[0], bytes, sizeof bytes) > 0) {
        }
    }

private:
    int ends_[2] = {-1, -1};
};

// Long enough for the watch to see data and finish a burst many times over.
constexpr auto k_settle = FdWake::k_burst * 10;

TEST(FdWake, UnaskedDataWakesOnceUntilArmedAgain) {
    Pipe pipe;
    std::atomic<int> wakes{0};
    FdWake watch(pipe.reader(), [&] { ++wakes; });

    pipe.send();
    ASSERT_TRUE(test::wait_until([&] { return wakes == 1; }));
    // Not read yet and not armed: no second call for the same data.
    std::this_thread::sleep_for(k_settle);
    EXPECT_EQ(wakes, 1);

    pipe.drain();
    watch.arm();
    pipe.send();
    EXPECT_TRUE(test::wait_until([&] { return wakes == 2; }));
}

TEST(FdWake, TheOwnersOwnAnswersWakeNothing) {
    Pipe pipe;
    std::atomic<int> wakes{0};
    FdWake watch(pipe.reader(), [&] { ++wakes; });
    // The watch is polling by now.
    std::this_thread::sleep_for(k_settle);

    for (int question = 0; question < 3; ++question) {
        watch.pause();
        pipe.send();  // the peer's answer
        std::this_thread::sleep_for(k_settle);
        pipe.drain();
        watch.arm();
    }
    std::this_thread::sleep_for(k_settle);
    EXPECT_EQ(wakes, 0);

    // News after the owner is done asking still wakes it.
    pipe.send();
    EXPECT_TRUE(test::wait_until([&] { return wakes == 1; }));
}

// The owner asks, reads the answer and arms again while the watch's thread
// is between seeing the answer and deciding on it: what it saw is gone, and
// waking the loop for it would be a self-wake. Quick questions back to back
// land in that gap now and then; each one that does would count.
TEST(FdWake, AnAnswerReadBeforeTheWatchDecidesWakesNothing) {
    Pipe pipe;
    std::atomic<int> wakes{0};
    FdWake watch(pipe.reader(), [&] { ++wakes; });
    std::this_thread::sleep_for(k_settle);

    for (int question = 0; question < 20000; ++question) {
        watch.pause();
        pipe.send();
        if (question % 2 == 0) std::this_thread::yield();  // now and then let the watch see it first
        pipe.drain();
        watch.arm();
    }
    std::this_thread::sleep_for(k_settle);
    EXPECT_EQ(wakes, 0);

    pipe.send();
    EXPECT_TRUE(test::wait_until([&] { return wakes == 1; }));
}

}  // namespace
}  // namespace fok
