// The interface fonts from the system: the family Windows sets message text
// in, found in DirectWrite's collection or else in the registry's font list;
// a monospace face the same way. The fixed file names of the fonts Windows
// ships are the last resort.
#include "platform/font_files.h"
#include "platform/win32/system_fonts.h"

#include <windows.h>

#include <initializer_list>
#include <string>

#include "utils/utf.h"

namespace fok {
namespace {

std::string utf8_of(const std::wstring& s) {
    return utf16_to_utf8(std::u16string(s.begin(), s.end())).value_or(std::string());
}

// The file of `family`'s regular or bold face as UTF-8, "" when none is
// known. The atlas reads a file's first face only, so a face further inside
// a collection does not count.
std::string family_file(const win32::DirectWriteFonts& dwrite, const std::wstring& family, bool bold) {
    if (family.empty()) return {};
    if (auto face = dwrite.family_file(family, bold); face && face->index == 0) return utf8_of(face->path);
    if (auto file = win32::registered_font_file(family, bold)) return utf8_of(*file);
    return {};
}

// The first of `names` that exists in `folder`, as UTF-8; "" when none does.
std::string first_existing(const std::wstring& folder, std::initializer_list<const wchar_t*> names) {
    if (folder.empty()) return {};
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
    const win32::DirectWriteFonts& dwrite = win32::DirectWriteFonts::system();
    const std::wstring family = win32::message_font_family();
    FontFiles files;
    files.regular = family_file(dwrite, family, false);
    if (!files.regular.empty()) {
        files.bold = family_file(dwrite, family, true);
    } else {
        const std::wstring folder = win32::fonts_folder();
        files.regular = first_existing(folder, {L"segoeui.ttf", L"arial.ttf", L"tahoma.ttf"});
        if (files.regular.empty()) return std::nullopt;
        files.bold = first_existing(folder, {L"segoeuib.ttf", L"arialbd.ttf", L"tahomabd.ttf"});
    }
    for (const wchar_t* mono : {L"Consolas", L"Cascadia Mono", L"Lucida Console", L"Courier New"}) {
        files.mono = family_file(dwrite, mono, false);
        if (!files.mono.empty()) break;
    }
    if (files.mono.empty()) files.mono = family_file(dwrite, win32::gdi_family(L"", true), false);
    if (files.mono.empty()) files.mono = first_existing(win32::fonts_folder(), {L"consola.ttf", L"cour.ttf"});
    return files;
}

}  // namespace fok
