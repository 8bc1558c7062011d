// Whole-file writes on POSIX: a temporary file in the target's folder,
// fsync, then rename() to replace or renameat2(RENAME_NOREPLACE) to claim a
// free name, with link() and an exclusive create as fall-backs for file
// systems without it. The folder is synced afterwards so the new name lasts.
#include "platform/files.h"

#include "utils/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fok {
namespace {

FileWriteResult failure(FileWriteResult::Kind kind, int err) {
    return {kind, err, std::generic_category().message(err)};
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

// A file name nobody else will pick: the temporary file is made with
// O_EXCL, and a clash only means another try.
std::string temp_name(const std::string& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return path_in(folder, std::string(".fokulator-") + suffix + ".tmp");
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems refuse fsync on folders; the rename itself is done.
    (void)::fsync(fd);
    ::close(fd);
}

// A device or a pipe cannot be replaced by a new file: it gets the bytes
// straight, as any program writing to it would.
FileWriteResult write_in_place(const std::string& path, std::string_view contents) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return failure(FileWriteResult::Kind::create_failed, errno);
    const bool ok = write_all(fd, contents);
    const int err = errno;
    const bool closed = ::close(fd) == 0;
    if (!ok) return failure(FileWriteResult::Kind::write_failed, err);
    if (!closed) return failure(FileWriteResult::Kind::write_failed, errno);
    return {};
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

}  // namespace

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

FileWriteResult write_whole_file(const std::string& given_path, std::string_view contents, Placement placement) {
    std::string path = given_path;
    struct stat existing {};
    bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        // Replacing a link would cut it; the file it points to is the one
        // meant. A dangling link is replaced like a missing file.
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
        exists = ::stat(path.c_str(), &existing) == 0;
    }
    if (exists && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        if (placement == Placement::only_if_free) return failure(FileWriteResult::Kind::name_taken, EEXIST);
        return write_in_place(path, contents);
    }

    const std::string folder = folder_of(path);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temp_name(folder);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failure(FileWriteResult::Kind::create_failed, errno);

    // From here on every way out removes the temporary file.
    const auto give_up = [&](FileWriteResult::Kind kind, int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return failure(kind, err);
    };
    if (!write_all(fd, contents)) return give_up(FileWriteResult::Kind::write_failed, errno);
    if (::fsync(fd) != 0 && errno != EINVAL) return give_up(FileWriteResult::Kind::write_failed, errno);
    // The replaced file keeps its permissions.
    if (exists && S_ISREG(existing.st_mode)) (void)::fchmod(fd, existing.st_mode & 07777);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return give_up(FileWriteResult::Kind::write_failed, errno);

    if (placement == Placement::replace) {
        if (::rename(temp.c_str(), path.c_str()) != 0) return give_up(FileWriteResult::Kind::create_failed, errno);
    } else if (const int err = rename_if_free(temp, path); err != 0) {
        return give_up(err == EEXIST ? FileWriteResult::Kind::name_taken : FileWriteResult::Kind::create_failed, err);
    }
    sync_folder(folder);
    return {};
}

}  // namespace fok
