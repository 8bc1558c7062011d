// The spawn settings of every child (see child_spawn.h).
#include "platform/posix/child_spawn.h"

#include <csignal>
#include <cstring>

#include <fcntl.h>

namespace fok {

ChildSpawn::ChildSpawn(const ChildStreams& streams) {
    if ((error_ = posix_spawn_file_actions_init(&actions_)) != 0) return;
    have_actions_ = true;
    if ((error_ = posix_spawnattr_init(&attr_)) != 0) return;
    have_attr_ = true;

    if (streams.stdin_from_null) {
        if ((error_ = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) != 0) return;
    }
    if (streams.stdout_fd >= 0) {
        if ((error_ = posix_spawn_file_actions_adddup2(&actions_, streams.stdout_fd, 1)) != 0) return;
    }
    if (streams.stderr_fd >= 0) {
        if ((error_ = posix_spawn_file_actions_adddup2(&actions_, streams.stderr_fd, 2)) != 0) return;
    }
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Last, after the streams have been put in place from descriptors that
    // this closes.
    if ((error_ = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) != 0) return;
#endif

    sigset_t none;
    sigemptyset(&none);
    // Every bit set, not sigfillset(): that leaves out the two signals the C
    // library keeps for itself, which its spawn would then hand on ignored.
    // The attribute only reads the signals a process can have.
    sigset_t all;
    std::memset(&all, 0xFF, sizeof all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if ((error_ = posix_spawnattr_setsigmask(&attr_, &none)) != 0) return;
    if ((error_ = posix_spawnattr_setsigdefault(&attr_, &all)) != 0) return;
    error_ = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ChildSpawn::~ChildSpawn() {
    if (have_attr_) posix_spawnattr_destroy(&attr_);
    if (have_actions_) posix_spawn_file_actions_destroy(&actions_);
}

}  // namespace fok
