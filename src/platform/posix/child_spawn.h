// How every child of ours is started with posix_spawn: a clean slate rather
// than what this process happens to carry. Our process ignores SIGPIPE and
// its threads block signals; an ignored signal stays ignored across exec and
// a blocked one stays blocked, so a child would neither end on SIGTERM nor die
// of a closed pipe as programs expect. And a descriptor some library opened
// without close-on-exec would reach it and live as long as it does.
#pragma once

#include <spawn.h>

namespace fok {

// Where the child's standard streams come from; -1 leaves ours to it.
struct ChildStreams {
    bool stdin_from_null = false;
    int stdout_fd = -1;
    int stderr_fd = -1;
};

// The child starts with every signal at its default (the C library's own
// internal ones too) and none blocked, and with no descriptor of ours but
// the three standard streams.
class ChildSpawn {
public:
    explicit ChildSpawn(const ChildStreams& streams = {});
    ~ChildSpawn();
    ChildSpawn(const ChildSpawn&) = delete;
    ChildSpawn& operator=(const ChildSpawn&) = delete;

    // 0, or the error that kept the settings from being made: the child must
    // then not be started.
    int error() const { return error_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attr_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
    bool have_actions_ = false;
    bool have_attr_ = false;
    int error_ = 0;
};

}  // namespace fok
