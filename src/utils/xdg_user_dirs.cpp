// Parser of the XDG user-dirs file (see xdg_user_dirs.h).
#include "utils/xdg_user_dirs.h"

namespace fok {
namespace {

// The quoted value with backslash escapes undone; none when unquoted or
// unterminated.
std::optional<std::string> unquote(std::string_view v) {
    if (v.size() < 2 || v.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\\' && i + 1 < v.size()) {
            out.push_back(v[++i]);
        } else if (c == '"') {
            return out;
        } else {
            out.push_back(c);
        }
    }
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> xdg_user_dir(std::string_view file_text, std::string_view key, std::string_view home) {
    std::optional<std::string> found;
    while (!file_text.empty()) {
        const std::size_t end = file_text.find('\n');
        std::string_view line = trim(file_text.substr(0, end));
        file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
        const std::optional<std::string> value = unquote(trim(line.substr(eq + 1)));
        if (!value) continue;
        std::string path;
        if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
            path = std::string(home) + value->substr(5);
        } else if (!value->empty() && value->front() == '/') {
            path = *value;
        } else {
            continue;
        }
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        std::string home_trimmed(home);
        while (home_trimmed.size() > 1 && home_trimmed.back() == '/') home_trimmed.pop_back();
        found = path == home_trimmed ? std::nullopt : std::optional<std::string>(path);
    }
    return found;
}

}  // namespace fok
