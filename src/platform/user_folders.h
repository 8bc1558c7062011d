// Folders of the user's that the program writes into when the working folder
// will not take its files.
#pragma once

#include <optional>
#include <string>

namespace fok {

// The user's documents folder (Windows: the Documents known folder; Linux:
// XDG_DOCUMENTS_DIR from user-dirs.dirs, else the home folder), as UTF-8.
// None when not even a home folder exists.
std::optional<std::string> documents_folder();

// The process's working folder as UTF-8; none when it has been deleted or
// cannot be named.
std::optional<std::string> working_folder();

}  // namespace fok
