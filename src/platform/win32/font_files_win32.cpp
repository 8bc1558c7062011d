// Finds the interface fonts in the Windows font folder: Segoe UI (regular,
// bold) and Consolas, else Arial / Courier New, else Tahoma.
#include "platform/font_files.h"
#include "platform/win32/fonts_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

#include "utils/utf.h"

namespace fok {
namespace {

// The first of `names` that exists in `folder`, as UTF-8; "" when none does.
std::string first_existing(const std::wstring& folder, std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        const std::wstring file = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (auto utf8 = utf16_to_utf8(std::u16string(file.begin(), file.end()))) return *utf8;
    }
    return {};
}

}  // namespace

std::optional<FontFiles> find_system_fonts() {
    const std::wstring folder = win32::fonts_folder();
    if (folder.empty()) return std::nullopt;
    FontFiles files;
    files.regular = first_existing(folder, {L"segoeui.ttf", L"arial.ttf", L"tahoma.ttf"});
    if (files.regular.empty()) return std::nullopt;
    files.bold = first_existing(folder, {L"segoeuib.ttf", L"arialbd.ttf", L"tahomabd.ttf"});
    files.mono = first_existing(folder, {L"consola.ttf", L"cour.ttf"});
    return files;
}

namespace win32 {

std::wstring fonts_folder() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path)) && path != nullptr) folder = path;
    CoTaskMemFree(path);
    return folder;
}

}  // namespace win32
}  // namespace fok
