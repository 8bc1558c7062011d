// Whole-file writes on Windows: a temporary file in the target's folder,
// FlushFileBuffers, then ReplaceFileW (keeps the replaced file's attributes
// and security) or MoveFileExW with write-through; without
// MOVEFILE_REPLACE_EXISTING the move fails on a taken name, which claims a
// free name without a race.
#include "platform/files.h"

#include "utils/utf.h"

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <system_error>

namespace fok {
namespace {

std::wstring wide(const std::string& utf8) {
    const auto units = utf8_to_utf16(utf8);
    return units ? std::wstring(units->begin(), units->end()) : std::wstring();
}

FileWriteResult failure(FileWriteResult::Kind kind, DWORD err) {
    return {kind, static_cast<int>(err), std::system_category().message(static_cast<int>(err))};
}

bool is_name_taken(DWORD err) { return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS; }

bool write_all(HANDLE file, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = data.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

std::wstring temp_name(const std::wstring& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::wstring name = L".fokulator-";
    for (std::uint64_t v = random(), i = 0; i < 16; ++i, v >>= 4) name.push_back(L"0123456789abcdef"[v & 0xf]);
    name += L".tmp";
    if (folder == L".") return name;
    const wchar_t last = folder.back();
    return (last == L'\\' || last == L'/') ? folder + name : folder + L"\\" + name;
}

}  // namespace

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        // "C:name" lies in the current folder of drive C.
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

FileWriteResult write_whole_file(const std::string& path, std::string_view contents, Placement placement) {
    const std::wstring target = wide(path);
    if (target.empty()) return failure(FileWriteResult::Kind::create_failed, ERROR_INVALID_NAME);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;

    const std::wstring folder = wide(folder_of(path));
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD err = 0;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = temp_name(folder);
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            err = GetLastError();
            if (!is_name_taken(err)) break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) return failure(FileWriteResult::Kind::create_failed, err);

    const auto give_up = [&](FileWriteResult::Kind kind, DWORD code) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(temp.c_str());
        return failure(kind, code);
    };
    if (!write_all(file, contents) || !FlushFileBuffers(file)) {
        return give_up(FileWriteResult::Kind::write_failed, GetLastError());
    }
    const bool closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed) return give_up(FileWriteResult::Kind::write_failed, GetLastError());
    // The hidden mark was only for the time it was incomplete.
    SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);

    if (placement == Placement::replace) {
        if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                         nullptr)) {
            return {};
        }
        if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return give_up(FileWriteResult::Kind::create_failed, GetLastError());
        }
        return {};
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        return give_up(is_name_taken(code) ? FileWriteResult::Kind::name_taken : FileWriteResult::Kind::create_failed,
                       code);
    }
    return {};
}

}  // namespace fok
