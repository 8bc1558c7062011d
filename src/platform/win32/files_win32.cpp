// The steps of a whole-file write on Windows: a temporary file in the
// target's folder, FlushFileBuffers on it, then ReplaceFileW (keeps the
// replaced file's attributes and security) or MoveFileExW with write-through;
// without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, which
// claims a free name without a race.
#include "platform/files.h"

#include "utils/utf.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cwchar>
#include <optional>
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
    return {kind, static_cast<int>(err), std::system_category().message(static_cast<int>(err)), {}};
}

bool is_name_taken(DWORD err) {
    return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS;
}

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

// `name` inside `folder`.
std::wstring temp_name_in(const std::wstring& folder, const std::wstring& name) {
    if (folder == L".") return name;
    const wchar_t last = folder.back();
    return (last == L'\\' || last == L'/') ? folder + name : folder + L"\\" + name;
}

std::wstring temp_name(const std::wstring& folder) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::wstring name = L".fokulator-";
    for (std::uint64_t v = random(), i = 0; i < 16; ++i, v >>= 4) name.push_back(L"0123456789abcdef"[v & 0xf]);
    name += L".tmp";
    return temp_name_in(folder, name);
}

// FlushFileBuffers needs a handle with write access; opening one writes
// nothing, so the file's times stay. Others may go on using the file. Zero,
// or the error that stopped it.
DWORD flush(const std::wstring& path, DWORD flags) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    const DWORD err = FlushFileBuffers(handle) ? 0 : GetLastError();
    CloseHandle(handle);
    return err;
}

// Removes what a crash between writing and moving left in `folder`: our
// temporary files older than k_stale_temporary_age. Folders and links of
// that name are not ours.
void remove_stale_temporaries(const std::wstring& folder) {
    const std::wstring pattern = temp_name_in(folder, L".fokulator-*.tmp");
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now_ft{};
    GetSystemTimeAsFileTime(&now_ft);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // FILETIME counts 100 ns.
    const std::uint64_t stale =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(k_stale_temporary_age).count()) *
        10'000'000u;
    const std::uint64_t now = ticks(now_ft);
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::optional<std::string> name =
            utf16_to_utf8(std::u16string(found.cFileName, found.cFileName + wcslen(found.cFileName)));
        if (!name || !is_temporary_file_name(*name)) continue;
        const std::uint64_t written = ticks(found.ftLastWriteTime);
        if (written > now || now - written <= stale) continue;
        const std::wstring path = temp_name_in(folder, found.cFileName);
        // Ours are hidden while incomplete, which DeleteFileW does not mind.
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

class Win32Disk final : public Disk {
public:
    Target look_up(const std::string& path) override {
        Target target{path, Target::Kind::missing};
        const std::wstring name = wide(path);
        if (name.empty()) return target;
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return target;
        target.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Target::Kind::folder : Target::Kind::file;
        return target;
    }

    FileWriteResult write_in_place(const std::string& path, std::string_view contents) override {
        const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return failure(FileWriteResult::Kind::create_failed, GetLastError());
        const bool ok = write_all(file, contents);
        const DWORD err = GetLastError();
        CloseHandle(file);
        if (!ok) return failure(FileWriteResult::Kind::write_failed, err);
        return {};
    }

    FileWriteResult write_temporary(const std::string& folder_utf8, std::string_view contents,
                                    std::string& temp_utf8) override {
        const std::wstring folder = wide(folder_utf8);
        if (!folder.empty()) remove_stale_temporaries(folder);
        std::wstring temp;
        HANDLE file = INVALID_HANDLE_VALUE;
        DWORD err = ERROR_INVALID_NAME;
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE && !folder.empty(); ++attempt) {
            temp = temp_name(folder);
            file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                err = GetLastError();
                if (!is_name_taken(err)) break;
            }
        }
        if (file == INVALID_HANDLE_VALUE) return failure(FileWriteResult::Kind::create_failed, err);
        temp_utf8 = utf16_to_utf8(std::u16string(temp.begin(), temp.end())).value_or(std::string());

        const auto give_up = [&](DWORD code) {
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            DeleteFileW(temp.c_str());
            return failure(FileWriteResult::Kind::write_failed, code);
        };
        if (!write_all(file, contents)) return give_up(GetLastError());
        const bool closed = CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!closed) return give_up(GetLastError());
        // The hidden mark was only for the time it was incomplete.
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        return {};
    }

    FileWriteResult move_into_place(const std::string& temp_utf8, const std::string& path,
                                    Placement placement) override {
        const std::wstring temp = wide(temp_utf8);
        const std::wstring target = wide(path);
        if (target.empty()) return failure(FileWriteResult::Kind::create_failed, ERROR_INVALID_NAME);
        if (placement == Placement::replace) {
            const DWORD attributes = GetFileAttributesW(target.c_str());
            const bool existing_file =
                attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
            if (existing_file && ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                              nullptr, nullptr)) {
                return {};
            }
            if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                // The temporary file lies in the same folder, so an existing
                // file that will not go is held (a spreadsheet or a virus
                // scanner has it open) or marked read-only.
                return failure(existing_file ? FileWriteResult::Kind::refused : FileWriteResult::Kind::create_failed,
                               GetLastError());
            }
            return {};
        }
        if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD code = GetLastError();
            return failure(
                is_name_taken(code) ? FileWriteResult::Kind::name_taken : FileWriteResult::Kind::create_failed, code);
        }
        return {};
    }

    void force_folder(const std::string& folder) override {
        // Not every Windows lets a folder be flushed; NTFS logs the rename
        // itself, and the move asked for write-through.
        (void)flush(wide(folder), FILE_FLAG_BACKUP_SEMANTICS);
    }

    FileWriteResult force_file(const std::string& path) override {
        const std::wstring name = wide(path);
        if (name.empty()) return failure(FileWriteResult::Kind::write_failed, ERROR_INVALID_NAME);
        if (const DWORD err = flush(name, FILE_ATTRIBUTE_NORMAL); err != 0) {
            return failure(FileWriteResult::Kind::write_failed, err);
        }
        return {};
    }

    bool remove(const std::string& path) override { return DeleteFileW(wide(path).c_str()); }

    std::optional<FileState> state(const std::string& path) override {
        // No access asked for: enough to read the file's number, size and
        // time, and never in the way of anyone using the file.
        const HANDLE handle = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(handle, &info);
        CloseHandle(handle);
        if (!ok) return std::nullopt;
        const auto pair = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
        return FileState{
            FileId{info.dwVolumeSerialNumber, pair(info.nFileIndexHigh, info.nFileIndexLow)},
            pair(info.nFileSizeHigh, info.nFileSizeLow),
            static_cast<std::int64_t>(pair(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime))};
    }

    bool reads_as(const std::string& path, std::string_view contents) override {
        const HANDLE handle =
            CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER size{};
        bool same = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) &&
                    static_cast<std::uint64_t>(size.QuadPart) == contents.size();
        char chunk[64 * 1024];
        std::size_t at = 0;
        while (same) {
            DWORD n = 0;
            if (!ReadFile(handle, chunk, sizeof chunk, &n, nullptr)) {
                same = false;
            } else if (n == 0) {
                same = at == contents.size();
                break;
            } else {
                same = n <= contents.size() - at && contents.compare(at, n, std::string_view(chunk, n)) == 0;
                at += n;
            }
        }
        CloseHandle(handle);
        return same;
    }

    // Nothing held. NTFS numbers carry a reuse count. On FAT and exFAT a
    // handle would keep nothing either: there a file deleted while open is
    // only marked for deletion and keeps its name until the last handle
    // closes, so a held handle would keep the user's deleted report in the
    // folder and make another run's claim of that name fail with "access
    // denied" instead of finding it free. The size and time our last write
    // left tell a reused number apart instead.
    std::unique_ptr<Hold> hold(const std::string&) override { return std::make_unique<Hold>(); }
};

}  // namespace

Disk& system_disk() {
    static Win32Disk disk;
    return disk;
}

std::string folder_of(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        // "C:name" lies in the current folder of drive C.
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    }
    if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

}  // namespace fok
