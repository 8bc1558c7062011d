// The documents and working folders on Linux: XDG user dirs, else $HOME, else
// the password database's home folder.
#include "platform/user_folders.h"

#include "utils/paths.h"
#include "utils/xdg_user_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fok {
namespace {

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return std::string(home);
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> documents_folder() {
    const std::optional<std::string> home = home_folder();
    if (!home) return std::nullopt;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string config_dir = (config != nullptr && *config == '/') ? config : path_in(*home, ".config");
    std::ifstream in(path_in(config_dir, "user-dirs.dirs"), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    if (auto docs = xdg_user_dir(text, "XDG_DOCUMENTS_DIR", *home); docs && is_folder(*docs)) return docs;
    if (is_folder(*home)) return home;
    return std::nullopt;
}

std::optional<std::string> working_folder() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

}  // namespace fok
