// The steps of a whole-file write on POSIX: a temporary file in the target's
// folder, fdatasync on it, then rename() to replace or
// renameat2(RENAME_NOREPLACE) to claim a free name, with link() and an
// exclusive create as fall-backs for file systems without it; fsync on the
// folder so the new name lasts.
#include "platform/files.h"

#include "utils/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace fok {
namespace {

FileWriteResult failure(FileWriteResult::Kind kind, int err) {
    return {kind, err, std::generic_category().message(err), {}};
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A reader gone from a pipe makes write() fail with EPIPE; the signal that
// comes with it is held back and taken, whatever the process does with it.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeHeld() {
        // The caller reads the write's errno after this.
        const int saved = errno;
        sigset_t pending;
        if (!was_pending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
        errno = saved;
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool was_pending_ = false;
};

// write_all on a descriptor opened with O_NONBLOCK: waits for room, but
// fails (ETIMEDOUT) once the other end has taken nothing for
// k_in_place_stall, or not everything within k_in_place_deadline, so
// neither a stalled nor a trickling reader can hold the caller.
bool write_all_without_stalling(int fd, std::string_view data) {
    using Steady = std::chrono::steady_clock;
    const SigpipeHeld held;
    const Steady::time_point deadline = Steady::now() + k_in_place_deadline;
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            if (!data.empty() && Steady::now() >= deadline) {
                errno = ETIMEDOUT;
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
            if (left.count() <= 0) {
                errno = ETIMEDOUT;
                return false;
            }
            pollfd room{fd, POLLOUT, 0};
            const int ready = ::poll(&room, 1, static_cast<int>(std::min(left, k_in_place_stall).count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return false;
            if (ready == 0) {
                errno = ETIMEDOUT;
                return false;
            }
            continue;  // room, or an error the next write() names
        }
        if (n == 0) errno = EIO;
        return false;
    }
    return true;
}

// A file name nobody else will pick: the temporary file is made with
// O_EXCL, and a clash only means another try.
std::string temp_name(const std::string& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return path_in(folder, std::string(".fokulator-") + suffix + ".tmp");
}

// Removes what a crash between writing and moving left in `folder`: our
// temporary files, made by this user, older than k_stale_temporary_age.
// Links and folders of that name are not ours.
void remove_stale_temporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int fd = ::dirfd(dir);
    const std::int64_t stale = std::chrono::duration_cast<std::chrono::seconds>(k_stale_temporary_age).count();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temporary_file_name(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(st.st_mtim.tv_sec) <= stale) continue;
        (void)::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Gives `temp` the name `path` only if no file has it. Zero, or the errno
// that stopped it (EEXIST: the name is taken).
int rename_if_free(const std::string& temp, const std::string& path) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
    // No RENAME_NOREPLACE here: a hard link fails on a taken name just as well.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    err = errno;
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS) return err;
    // No hard links either (FAT): claim the name with an exclusive create,
    // then move the complete file over the empty claim.
    const int claim = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) return errno;
    ::close(claim);
    if (::rename(temp.c_str(), path.c_str()) == 0) return 0;
    err = errno;
    ::unlink(path.c_str());
    return err;
}

class PosixDisk final : public Disk {
public:
    Target look_up(const std::string& given) override {
        Target target{given, Target::Kind::missing};
        struct stat st {};
        bool exists = ::lstat(given.c_str(), &st) == 0;
        if (exists && S_ISLNK(st.st_mode)) {
            // Replacing a link would cut it; the file it points to is the one
            // meant. A dangling link is replaced like a missing file.
            if (char* real = ::realpath(given.c_str(), nullptr)) {
                target.path = real;
                std::free(real);
            }
            exists = ::stat(target.path.c_str(), &st) == 0;
        }
        if (!exists) return target;
        target.kind = S_ISREG(st.st_mode)   ? Target::Kind::file
                      : S_ISDIR(st.st_mode) ? Target::Kind::folder
                                            : Target::Kind::other;
        return target;
    }

    FileWriteResult write_in_place(const std::string& path, std::string_view contents) override {
        // Never waits for a reader: a pipe nobody reads fails at once
        // (ENXIO) instead of holding the GUI thread in open().
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return failure(FileWriteResult::Kind::create_failed, errno);
        const bool ok = write_all_without_stalling(fd, contents);
        const int err = errno;
        const bool closed = ::close(fd) == 0;
        if (!ok) return failure(FileWriteResult::Kind::write_failed, err);
        if (!closed) return failure(FileWriteResult::Kind::write_failed, errno);
        return {};
    }

    FileWriteResult write_temporary(const std::string& folder, std::string_view contents, std::string& temp) override {
        remove_stale_temporaries(folder);
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = temp_name(folder);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return failure(FileWriteResult::Kind::create_failed, errno);

        const auto give_up = [&](int err) {
            if (fd >= 0) ::close(fd);
            ::unlink(temp.c_str());
            return failure(FileWriteResult::Kind::write_failed, err);
        };
        if (!write_all(fd, contents)) return give_up(errno);
        const int closed = ::close(fd);
        fd = -1;
        if (closed != 0) return give_up(errno);
        return {};
    }

    FileWriteResult move_into_place(const std::string& temp, const std::string& path, Placement placement) override {
        if (placement == Placement::replace) {
            // The replaced file keeps its permissions.
            struct stat existing {};
            if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
                (void)::chmod(temp.c_str(), existing.st_mode & 07777);
            }
            if (::rename(temp.c_str(), path.c_str()) == 0) return {};
            const int err = errno;
            // The temporary file is in the same folder, so the folder takes
            // files: unless the name itself is unusable, it is the file
            // under it that will not be replaced (immutable, or in a sticky
            // folder and someone else's).
            const bool unusable = err == EISDIR || err == ENOTDIR || err == ENOENT || err == ENAMETOOLONG ||
                                  err == ELOOP || err == EINVAL;
            return failure(unusable ? FileWriteResult::Kind::create_failed : FileWriteResult::Kind::refused, err);
        }
        if (const int err = rename_if_free(temp, path); err != 0) {
            return failure(err == EEXIST ? FileWriteResult::Kind::name_taken : FileWriteResult::Kind::create_failed,
                           err);
        }
        return {};
    }

    void force_folder(const std::string& folder) override {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        // Some file systems refuse fsync on folders; the rename itself is done.
        (void)::fsync(fd);
        ::close(fd);
    }

    FileWriteResult force_file(const std::string& path) override {
        // fdatasync needs no write access, so opening it cannot touch its
        // times; it leaves them to the cache, which the report never needs.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return failure(FileWriteResult::Kind::write_failed, errno);
        // EINVAL: a file system that keeps nothing to sync.
        const int err = ::fdatasync(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (err != 0 && err != EINVAL) return failure(FileWriteResult::Kind::write_failed, err);
        return {};
    }

    bool remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

    std::optional<FileState> state(const std::string& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return FileState{FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                         static_cast<std::uint64_t>(st.st_size),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }

    bool reads_as(const std::string& path, std::string_view contents) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat st {};
        bool same =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == contents.size();
        char chunk[64 * 1024];
        std::size_t at = 0;
        while (same) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                same = false;
            } else if (n == 0) {
                same = at == contents.size();
                break;
            } else {
                const auto got = static_cast<std::size_t>(n);
                same = got <= contents.size() - at && contents.compare(at, got, std::string_view(chunk, got)) == 0;
                at += got;
            }
        }
        ::close(fd);
        return same;
    }

    std::unique_ptr<Hold> hold(const std::string& path) override {
        // An open descriptor keeps the inode, and so its number, allocated;
        // on vfat it also keeps the inode in memory, whose number is made
        // afresh each time the file is read in from the disk.
        struct OpenFile final : Hold {
            explicit OpenFile(int f) : fd(f) {}
            ~OpenFile() override { ::close(fd); }
            int fd;
        };
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return nullptr;
        return std::make_unique<OpenFile>(fd);
    }
};

}  // namespace

Disk& system_disk() {
    static PosixDisk disk;
    return disk;
}

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

}  // namespace fok
