// The Windows save dialog under wine: shown from a worker thread with the
// suggested name, answered with real key presses through xdotool, and taken
// off the screen when the GUI side cancels it, in time for the program's end
// and with COM released on the worker.
#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "platform/save_dialog.h"
#include "wine/wine_test_support.h"

namespace fok {
namespace {

using namespace std::chrono_literals;

// The dialog's top-level window in this process, if one is shown.
HWND find_dialog() {
    struct Search {
        DWORD process = GetCurrentProcessId();
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (owner == s->process && IsWindowVisible(w) && std::wstring(cls) == L"#32770") {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A window this dialog put in front of itself (a question), if one is shown.
HWND find_question(HWND dialog) {
    struct Search {
        HWND dialog;
        HWND found = nullptr;
    } search{dialog};
    EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (w != s->dialog && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == s->dialog) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

const std::string k_suggested = "20250305_Aktivität.txt";

// The worker thread's COM apartment as CoGetApartmentType tells it. A thread
// that has set up nothing reads as not initialised, or as the implicit
// multithreaded apartment once another thread of the process has entered
// that one.
struct Apartment {
    HRESULT result = E_FAIL;
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    static Apartment now() {
        Apartment a;
        a.result = CoGetApartmentType(&a.type, &a.qualifier);
        return a;
    }
    bool set_up_here() const { return SUCCEEDED(result) && qualifier != APTTYPEQUALIFIER_IMPLICIT_MTA; }
};

// What the worker saw around ask(), on its own thread.
struct AfterAsk {
    SaveDialogResult result;
    Apartment before;
    Apartment after;
};

// The dialog's name field.
HWND name_field(HWND dialog) {
    HWND found = nullptr;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t cls[32] = {};
            GetClassNameW(child, cls, 32);
            if (std::wstring(cls) != L"Edit") return TRUE;
            *reinterpret_cast<HWND*>(data) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class SaveDialogWin32 : public ::testing::Test {
protected:
    // Starts ask() on a worker thread and waits for the dialog to show.
    void open() {
        answer = std::async(std::launch::async, [this] { return dialog->ask(k_suggested, cancel); });
        ASSERT_TRUE(test::wait_until([&] { return (window = find_dialog()) != nullptr; }, 20s));
        ASSERT_TRUE(test::bring_to_front(window));
        test::pump_for(300ms);  // let it take the keyboard focus on its name field
    }
    // A test that stopped early leaves the dialog up; without this the
    // future's destructor would wait for an answer that never comes.
    void TearDown() override {
        if (!answer.valid()) return;
        cancel.cancel();
        EXPECT_TRUE(answered());
    }
    bool answered() {
        return test::wait_until([&] { return answer.wait_for(0s) == std::future_status::ready; }, 20s);
    }
    SaveDialogResult result() {
        EXPECT_TRUE(answered());
        return answer.get();
    }

    std::shared_ptr<SaveDialog> dialog = make_save_dialog();
    Cancellation cancel;
    std::future<SaveDialogResult> answer;
    HWND window = nullptr;
};

TEST_F(SaveDialogWin32, ReturnAcceptsTheSuggestedName) {
    open();
    wchar_t name[MAX_PATH] = {};
    // The suggestion arrives intact as UTF-16 in the dialog's name field.
    ASSERT_TRUE(test::wait_until([&] {
        EnumChildWindows(
            window,
            [](HWND child, LPARAM data) -> BOOL {
                wchar_t cls[32] = {};
                GetClassNameW(child, cls, 32);
                if (std::wstring(cls) != L"Edit") return TRUE;
                GetWindowTextW(child, reinterpret_cast<wchar_t*>(data), MAX_PATH);
                return FALSE;
            },
            reinterpret_cast<LPARAM>(name));
        return std::wstring(name) == L"20250305_Aktivit\u00e4t.txt";
    })) << "name field: "
        << std::string(name, name + wcslen(name));
    ASSERT_TRUE(test::xdotool(L"key Return"));
    const SaveDialogResult r = result();
    ASSERT_EQ(r.kind, SaveDialogResult::Kind::picked) << r.path;
    // A full path in UTF-8 that ends with the suggested name.
    ASSERT_GT(r.path.size(), k_suggested.size());
    EXPECT_EQ(r.path.substr(r.path.size() - k_suggested.size()), k_suggested) << r.path;
    EXPECT_EQ(r.path[1], ':') << r.path;
    EXPECT_EQ(find_dialog(), nullptr);
}

TEST_F(SaveDialogWin32, EscapeCancels) {
    open();
    ASSERT_TRUE(test::xdotool(L"key Escape"));
    EXPECT_EQ(result().kind, SaveDialogResult::Kind::cancelled);
    EXPECT_EQ(find_dialog(), nullptr);
}

TEST_F(SaveDialogWin32, CancelFromAnotherThreadClosesTheDialog) {
    open();
    cancel.cancel();  // what the GUI does at exit
    EXPECT_EQ(result().kind, SaveDialogResult::Kind::cancelled);
    EXPECT_TRUE(test::wait_until([] { return find_dialog() == nullptr; }));
}

// The program's end with the dialog open: taken away, it is gone within the
// time the end waits, the worker holds no COM any more, and the process may
// end the usual way. While it was open, it could not.
class SaveDialogWin32AtExit : public ::testing::Test {
protected:
    void open() {
        after = std::async(std::launch::async, [this] {
            AfterAsk seen;
            seen.before = Apartment::now();
            seen.result = dialog->ask(k_suggested, cancel);
            seen.after = Apartment::now();
            return seen;
        });
        ASSERT_TRUE(test::wait_until([&] { return (window = find_dialog()) != nullptr; }, 20s));
        ASSERT_TRUE(test::bring_to_front(window));
        test::pump_for(300ms);
    }
    void TearDown() override {
        if (!after.valid()) return;
        cancel.cancel();
        EXPECT_TRUE(test::wait_until([&] { return after.wait_for(0s) == std::future_status::ready; }, 20s));
    }
    // Takes the dialog away as the program's end does.
    void take_away_and_expect_it_gone() {
        EXPECT_TRUE(save_dialog_holds_process()) << "a worker inside the dialog must hold the process's end";
        cancel.cancel();
        const bool in_time =
            test::wait_until([&] { return after.wait_for(0s) == std::future_status::ready; }, k_save_dialog_exit_wait);
        ASSERT_TRUE(in_time) << "the dialog was still open when the end stopped waiting";
        const AfterAsk seen = after.get();
        EXPECT_EQ(seen.result.kind, SaveDialogResult::Kind::cancelled) << seen.result.reason;
        EXPECT_FALSE(seen.before.set_up_here());
        EXPECT_FALSE(seen.after.set_up_here())
            << "COM still set up on the worker: " << std::hex << seen.after.result << " type " << seen.after.type;
        EXPECT_FALSE(save_dialog_holds_process());
        EXPECT_TRUE(test::wait_until([] { return find_dialog() == nullptr; }));
    }

    std::shared_ptr<SaveDialog> dialog = make_save_dialog();
    Cancellation cancel;
    std::future<AfterAsk> after;
    HWND window = nullptr;
};

TEST_F(SaveDialogWin32AtExit, TakenAwayItEndsInTimeAndReleasesCom) {
    EXPECT_FALSE(save_dialog_holds_process());
    open();
    take_away_and_expect_it_gone();
}

// The user picked a file that is there already and the dialog asks whether
// to replace it: that question holds the dialog's input, and both go.
TEST_F(SaveDialogWin32AtExit, TakenAwayWhileAskingToReplaceAFile) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, folder), 0u);
    const std::wstring existing = std::wstring(folder) + L"\\20250305_Aktivit\u00e4t.txt";
    std::ofstream(existing.c_str()) << "schon da\n";
    open();
    const HWND field = name_field(window);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(SetWindowTextW(field, existing.c_str()));
    ASSERT_TRUE(test::xdotool(L"key Return"));
    HWND question = nullptr;
    const bool asked = test::wait_until([&] { return (question = find_question(window)) != nullptr; });
    if (!asked) DeleteFileW(existing.c_str());
    ASSERT_TRUE(asked) << "the dialog did not ask about the file in " << std::string(folder, folder + wcslen(folder));
    take_away_and_expect_it_gone();
    EXPECT_EQ(find_question(window), nullptr);
    std::ifstream kept(existing.c_str());
    std::string line;
    std::getline(kept, line);
    EXPECT_EQ(line, "schon da") << "taking the dialog away must not answer yes";
    kept.close();
    DeleteFileW(existing.c_str());
}

// The end of a process whose dialog would not go (the exit stopped waiting),
// in a child program: with the dialog open it ends at once with its status,
// its standard output flushed, no runtime teardown run and no panic line; a
// process without a dialog ends the usual way, teardown and all, which shows
// that the witness of the teardown can tell.
TEST(SaveDialogWin32End, PastAnOpenDialogNoTeardownRuns) {
    namespace fs = std::filesystem;
    std::wstring own(MAX_PATH, L'\0');
    own.resize(GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    const fs::path child = fs::path(own).parent_path() / L"dialog_end_child_win32.exe";
    struct Case {
        const wchar_t* mode;
        const char* output;
        bool teardown;
    };
    const Case cases[] = {
        {L"offen", "haelt=1\n", false},
        {L"ohne", "haelt=0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode, c.mode + wcslen(c.mode)));
        const fs::path folder = fs::temp_directory_path() / (std::wstring(L"fok-dialog-end-") + c.mode);
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::wstring command = L"\"" + child.wstring() + L"\" " + c.mode;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                                   &startup, &process));
        const DWORD waited = WaitForSingleObject(process.hProcess, 30000);
        if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(waited, WAIT_OBJECT_0) << "the end hung";
        EXPECT_EQ(code, 7u);
        std::stringstream output;
        output << std::ifstream(folder / "ausgabe.txt").rdbuf();
        EXPECT_EQ(output.str(), c.output);
        EXPECT_EQ(fs::exists(folder / "aufgeraeumt.txt"), c.teardown);
        EXPECT_FALSE(fs::exists(folder / "panic_log.txt"));
        EXPECT_TRUE(test::wait_until([] { return find_dialog() == nullptr; }));
        fs::remove_all(folder);
    }
}

TEST_F(SaveDialogWin32, CancelledBeforeAskingShowsNothing) {
    cancel.cancel();
    EXPECT_EQ(dialog->ask(k_suggested, cancel).kind, SaveDialogResult::Kind::cancelled);
    EXPECT_EQ(find_dialog(), nullptr);
}

TEST_F(SaveDialogWin32, AsksAgainAfterAnAnswer) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        open();
        ASSERT_TRUE(test::xdotool(L"key Escape"));
        EXPECT_EQ(result().kind, SaveDialogResult::Kind::cancelled);
    }
}

// Run with the system's dialog library switched off (its own ctest entry sets
// WINEDLLOVERRIDES=comdlg32=d, as on a system whose shell dialogs are
// missing or broken): no dialog can be made, and that is said with the
// system's reason, never as a cancel.
TEST(SaveDialogWin32WithoutDialogLibrary, IsUnavailableWithTheSystemsReason) {
    Cancellation cancel;
    const SaveDialogResult r = make_save_dialog()->ask(k_suggested, cancel);
    EXPECT_EQ(r.kind, SaveDialogResult::Kind::unavailable);
    EXPECT_EQ(r.path, "");
    EXPECT_EQ(r.reason.rfind("Windows-Speicherdialog, CoCreateInstance: ", 0), 0u) << r.reason;
    EXPECT_NE(r.reason.find("(0x8"), std::string::npos) << "the failing code: " << r.reason;
    EXPECT_EQ(find_dialog(), nullptr);
}

}  // namespace
}  // namespace fok
