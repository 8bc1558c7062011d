// The crash hook on Windows: each kind of crash, on the main thread and on
// another one, leaves exactly one "Panik: " line in panic_log.txt of the
// working directory, and the process still ends as a crash.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fok {
namespace {

namespace fs = std::filesystem;

fs::path own_folder() {
    std::wstring buffer(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(n);
    return fs::path(buffer).parent_path();
}

struct ChildResult {
    DWORD exit_code = 0;
    std::vector<std::string> log_lines;
};

// Runs the crash child in a fresh folder and reads the log it left there.
ChildResult run_child(const std::wstring& thread, const std::wstring& kind) {
    const fs::path folder = fs::temp_directory_path() / (L"fok-crash-" + thread + L"-" + kind);
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::wstring command = L"\"" + (own_folder() / L"crash_child_win32.exe").wstring() + L"\" " + thread + L" " + kind;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No error dialogs from the system in an unattended run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ChildResult result;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return result;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    {
        std::ifstream log(folder / "panic_log.txt", std::ios::binary);
        for (std::string line; std::getline(log, line);) result.log_lines.push_back(line);
    }  // closed: Windows deletes no open file
    fs::remove_all(folder);
    return result;
}

TEST(CrashHookWin32, EachCrashLeavesOneLine) {
    const struct {
        const wchar_t* kind;
        const char* expected;  // part of the line
    } kinds[] = {
        {L"access", "EXCEPTION_ACCESS_VIOLATION"}, {L"divide", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {L"raise", "Ausnahme (strukturiert)"},     {L"abort", "SIGABRT"},
        {L"throw", "Unbehandelte Ausnahme"},       {L"invariant", "crash_child_win32.cpp"},
    };
    for (const wchar_t* thread : {L"main", L"thread"}) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(k.expected) + (thread[0] == L'm' ? " on the main thread" : " on a thread"));
            const ChildResult r = run_child(thread, k.kind);
            EXPECT_NE(r.exit_code, 0u);
            EXPECT_NE(r.exit_code, 100u) << "the child did not crash";
            ASSERT_EQ(r.log_lines.size(), 1u) << ::testing::PrintToString(r.log_lines);
            EXPECT_EQ(r.log_lines[0].rfind("Panik: ", 0), 0u) << r.log_lines[0];
            EXPECT_NE(r.log_lines[0].find(k.expected), std::string::npos) << r.log_lines[0];
        }
    }
}

TEST(CrashHookWin32, StructuredExceptionsNameTheFaultingAddress) {
    const ChildResult r = run_child(L"main", L"access");
    ASSERT_EQ(r.log_lines.size(), 1u);
    EXPECT_NE(r.log_lines[0].find("adresse: 0x"), std::string::npos) << r.log_lines[0];
}

TEST(CrashHookWin32, EarlierLinesStay) {
    const fs::path folder = fs::temp_directory_path() / L"fok-crash-append";
    fs::remove_all(folder);
    fs::create_directories(folder);
    { std::ofstream(folder / "panic_log.txt", std::ios::binary) << "alte Zeile\n"; }
    std::wstring command = L"\"" + (own_folder() / L"crash_child_win32.exe").wstring() + L"\" main access";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                               &process));
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream log(folder / "panic_log.txt", std::ios::binary);
    std::stringstream all;
    all << log.rdbuf();
    EXPECT_EQ(all.str().rfind("alte Zeile\nPanik: ", 0), 0u) << all.str();
    log.close();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace fok
