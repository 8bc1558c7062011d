// The documents and working folders on Windows: the Documents known folder
// (which follows a user's redirection, OneDrive included) and
// GetCurrentDirectoryW.
#include "platform/user_folders.h"

#include "utils/utf.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace fok {

std::optional<std::string> documents_folder() {
    PWSTR path = nullptr;
    std::optional<std::string> out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &path)) && path != nullptr) {
        const std::wstring units(path);
        out = utf16_to_utf8(std::u16string(units.begin(), units.end()));
    }
    CoTaskMemFree(path);
    return out;
}

std::optional<std::string> working_folder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::nullopt;
    std::vector<wchar_t> buf(needed);
    const DWORD n = GetCurrentDirectoryW(needed, buf.data());
    if (n == 0 || n >= needed) return std::nullopt;
    return utf16_to_utf8(std::u16string(buf.begin(), buf.begin() + n));
}

}  // namespace fok
