// Files the user keeps, written so that nobody ever finds half of one: the
// bytes go to a temporary file beside the target, and only a complete file
// takes the target's name. A failure leaves whatever had that name before
// untouched and removes the temporary file.
//
// The steps of such a write are the `Disk` seam, one implementation per OS;
// the order they are taken in is `write_whole_file`'s, the same everywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fok {

enum class Placement {
    // An existing file of that name is replaced (the user chose it).
    replace,
    // The name must be free; it is claimed without a race, so two writers
    // can never end up sharing or overwriting one file.
    only_if_free,
};

// Either way the bytes are on the disk before they take the name: a file
// system that may commit a rename ahead of the data (XFS, F2FS, FAT) then
// never shows an empty or cut file after a power cut.
enum class Durability {
    // The new name on the disk itself before the write returns too: what a
    // power cut finds is this file.
    forced,
    // The new name left to the system's cache (it reaches the disk within
    // its writeback time): what a power cut finds is this file or an
    // earlier whole one.
    cached,
};

// How long a device or a pipe written in place may take no byte at all
// before the write fails: the GUI thread waits no longer than this.
inline constexpr std::chrono::milliseconds k_in_place_stall{1000};
// How long a write in place may take in all, however steadily the other end
// takes its bytes: a reader that takes a byte a second never stalls, yet
// would hold the GUI thread for as long as the report lasts at that rate.
inline constexpr std::chrono::milliseconds k_in_place_deadline{3000};

// A temporary file of ours that is older than this was left by a crash
// between writing and moving (a write takes moments); it is removed when a
// report is next written beside it. Younger ones may be another run's write
// in progress.
inline constexpr std::chrono::hours k_stale_temporary_age{24};

// ".fokulator-" + 16 lower-case hex digits + ".tmp": the names of our
// temporary files, on every system.
bool is_temporary_file_name(std::string_view name);

// Which file a name stands for: the same until the name is given to another
// file (replaced, deleted and made anew), whatever is written into it. A
// file system may give a deleted file's number to the next new file; see
// FileState and Disk::hold.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

// A file as a write left it: which file, and the size and last-write time
// it had then. On FAT and exFAT a file's number is its place in the folder,
// handed to the next file made there once it is deleted, so the number
// alone may name another run's file; that file's size and time are those of
// its own write, not of ours.
struct FileState {
    FileId id;
    std::uint64_t size = 0;
    // The system's own measure (nanoseconds on POSIX, 100 ns ticks on
    // Windows), as the file system keeps it: compared, never shown.
    std::int64_t written = 0;
    bool operator==(const FileState&) const = default;
};

struct FileWriteResult {
    enum class Kind {
        written,
        name_taken,     // only_if_free, and the name exists
        create_failed,  // the file could not be made under that name
        write_failed,   // the bytes did not all reach the disk
        // The complete file lay beside the target, but the name would not
        // take it: a file that may not be replaced (immutable; on Windows
        // one another program holds open). The folder itself takes files.
        refused,
    };
    Kind kind = Kind::written;
    int error_code = 0;  // errno, or the Windows error code
    std::string error;   // the system's description of a failure
    // The file now under the name as this write left it, when it was
    // written and could be asked.
    std::optional<FileState> state;
    bool ok() const { return kind == Kind::written; }
};

// The steps a whole-file write is made of.
class Disk {
public:
    virtual ~Disk() = default;

    struct Target {
        enum class Kind { missing, file, folder, other };
        std::string path;  // links followed: the file that is meant
        Kind kind = Kind::missing;
    };
    virtual Target look_up(const std::string& path) = 0;
    // A device or a pipe cannot be replaced: it gets the bytes straight. It
    // never waits for a reader to come (a pipe nobody reads fails at once),
    // and fails once it has taken nothing for k_in_place_stall, or has not
    // taken everything within k_in_place_deadline.
    virtual FileWriteResult write_in_place(const std::string& path, std::string_view contents) = 0;
    // A new hidden file in `folder` holding `contents` (in the system's
    // cache), its path in `temp`. On failure nothing is left behind. Our
    // temporary files there older than k_stale_temporary_age go first.
    virtual FileWriteResult write_temporary(const std::string& folder, std::string_view contents,
                                            std::string& temp) = 0;
    // Gives the file `temp` the name `path`; a replaced file's permissions
    // pass to it. On failure `temp` is left as it was; an existing file that
    // is to be replaced and will not let go of its name is `refused`.
    virtual FileWriteResult move_into_place(const std::string& temp, const std::string& path, Placement placement) = 0;
    // Puts the folder's entries (a new name in it) on the disk; a file
    // system that cannot is not an error, the move itself is done.
    virtual void force_folder(const std::string& folder) = 0;
    // Puts an existing file's bytes on the disk, with what reading them
    // back needs (its size), without writing to it; its times may wait.
    virtual FileWriteResult force_file(const std::string& path) = 0;
    virtual bool remove(const std::string& path) = 0;
    // The file under `path` now (links followed), or nothing when there is
    // none or it cannot be asked.
    virtual std::optional<FileState> state(const std::string& path) = 0;
    // Whether the regular file under `path` holds exactly `contents`: for a
    // file whose time alone has moved since our write (a file system that
    // keeps coarser times than it first reported, a network share's
    // server, a tool that only touched it). Never waits on a pipe.
    virtual bool reads_as(const std::string& path, std::string_view contents) = 0;
    std::optional<FileId> identity(const std::string& path) {
        const std::optional<FileState> now = state(path);
        if (!now) return std::nullopt;
        return now->id;
    }

    // While one lives, the file `path` named when it was made keeps its
    // number to itself, even deleted, so an identity equal to its own is
    // that file and no newer one (POSIX hands numbers on at once). Where a
    // system cannot (Windows: NTFS numbers carry a reuse count and need
    // nothing held; FAT numbers are places in the folder) the hold holds
    // nothing, and the size and time in FileState tell the files apart.
    struct Hold {
        virtual ~Hold() = default;
    };
    virtual std::unique_ptr<Hold> hold(const std::string& path) = 0;
};

// This system's disk.
Disk& system_disk();

// Writes `contents` as the whole file `path` (UTF-8; relative to the working
// folder unless absolute): the bytes go into a temporary file and onto the
// disk, then move under the name; a forced write then puts the folder's new
// entry on the disk.
// A target that exists and is not a regular file or folder (a device, a
// pipe) is written in place.
FileWriteResult write_whole_file(Disk& disk, const std::string& path, std::string_view contents, Placement placement,
                                 Durability durability = Durability::forced);

// The same on this system's disk, forced.
FileWriteResult write_whole_file(const std::string& path, std::string_view contents, Placement placement);

// The folder part of `path` by this system's separators: "." for a bare
// name, "/" for a file in the root.
std::string folder_of(const std::string& path);

}  // namespace fok
