// Another program that keeps a file open the way a spreadsheet or a virus
// scanner does: read access, sharing read only, so nobody may write, replace
// or delete the file while it is held.
//   file_holder_win32.exe <file> <held mark> <let-go mark>
// Opens <file>, then makes <held mark> (an empty file) so the caller knows it
// holds, and keeps the file open until <let-go mark> exists. Exit status 0
// after letting go, 2 when the file could not be opened (the error on
// standard error), 1 on wrong arguments.
#include <windows.h>

#include <cwchar>

namespace {

bool exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fwprintf(stderr, L"usage: file_holder_win32 <file> <held mark> <let-go mark>\n");
        return 1;
    }
    const HANDLE held =
        CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fwprintf(stderr, L"cannot open %ls: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    const HANDLE mark = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
    // The caller decides when; a short poll keeps the let-go prompt.
    while (!exists(argv[3])) Sleep(50);
    CloseHandle(held);
    return 0;
}
