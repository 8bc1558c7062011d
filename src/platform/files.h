// Files the user keeps, written so that nobody ever finds half of one: the
// bytes go to a temporary file beside the target, are forced to the disk, and
// only a complete file takes the target's name. A failure leaves whatever
// had that name before untouched and removes the temporary file.
#pragma once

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

struct FileWriteResult {
    enum class Kind {
        written,
        name_taken,     // only_if_free, and the name exists
        create_failed,  // the file could not be made under that name
        write_failed,   // the bytes did not all reach the disk
    };
    Kind kind = Kind::written;
    int error_code = 0;  // errno, or the Windows error code
    std::string error;   // the system's description of a failure
    bool ok() const { return kind == Kind::written; }
};

// Writes `contents` as the whole file `path` (UTF-8; relative to the working
// folder unless absolute). A target that exists and is not a regular file or
// folder (a device, a pipe) is written in place: it cannot be replaced.
FileWriteResult write_whole_file(const std::string& path, std::string_view contents, Placement placement);

// The folder part of `path` by this system's separators: "." for a bare
// name, "/" for a file in the root.
std::string folder_of(const std::string& path);

}  // namespace fok
