// Path text helpers (see paths.h).
#include "utils/paths.h"

namespace fok {

std::string path_in(std::string_view folder, std::string_view name) {
    if (folder.empty() || folder == ".") return std::string(name);
    std::string out(folder);
    if (out.back() != '/' && out.back() != '\\') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace fok
