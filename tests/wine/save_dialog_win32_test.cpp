// The Windows save dialog under wine: shown from a worker thread with the
// suggested name, answered with real key presses through xdotool, and taken
// off the screen when the GUI side cancels it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>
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

const std::string k_suggested = "20250305_Aktivität.txt";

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
