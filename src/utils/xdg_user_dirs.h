// Reads one entry of the XDG user-dirs file ("user-dirs.dirs"), the shell-like
// list of lines such as XDG_DOCUMENTS_DIR="$HOME/Dokumente" that desktops
// write in the user's language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fok {

// The folder named for `key` in `file_text`, with "$HOME" at its start
// replaced by `home`. Only the two forms the format allows count: a quoted
// "$HOME/…" or a quoted absolute path. A folder equal to the home folder
// means "not set" in that format and is answered as none, as is a missing
// or malformed entry. The last entry for a key wins.
std::optional<std::string> xdg_user_dir(std::string_view file_text, std::string_view key, std::string_view home);

}  // namespace fok
