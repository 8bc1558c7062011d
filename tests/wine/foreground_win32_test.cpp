// The real Win32 foreground probe under wine: titles of real windows brought
// to the front, read back through GetForegroundWindow and the caption the
// system keeps. The contract every probe meets, then what only Windows has
// (the system's own cut of long titles, lone surrogates, another process's
// window, a window of ours whose thread takes no messages).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/foreground.h"
#include "support/probe_contract.h"
#include "utils/utf.h"
#include "wine/wine_test_support.h"

namespace fok {
namespace test {
namespace {

std::wstring wide(const std::string& utf8) {
    const std::optional<std::u16string> units = utf8_to_utf16(utf8);
    if (!units) ADD_FAILURE() << "not UTF-8: " << utf8;
    return units ? std::wstring(units->begin(), units->end()) : std::wstring();
}

// Windows of this thread, brought to the front as the system allows. The
// probe asks the system as it reads, so its first reading after a step must
// be right. Waiting pumps this thread's messages, which carry the hook's
// events.
class Win32Desk final : public ProbeDesk {
public:
    std::string missing() override { return ""; }
    std::unique_ptr<ForegroundProbe> make_probe() override { return make_foreground_probe(); }

    WindowId open(const std::string& title, const std::string& later) override {
        const int offset = 40 * static_cast<int>(windows_.size());
        auto window = std::make_unique<TestWindow>(wide(title), 50 + offset, 50 + offset);
        // The window manager's own activation of a new window comes a moment
        // later and may move the front once more.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!window->bring_to_front()) return -1;
            pump_for(std::chrono::milliseconds(300));
            if (GetForegroundWindow() == window->handle()) {
                windows_[next_] = {std::move(window), wide(later)};
                return next_++;
            }
        }
        ADD_FAILURE() << "the window manager kept moving the front away from the new window";
        return -1;
    }
    bool retitle(WindowId id) override {
        const auto it = windows_.find(id);
        return it != windows_.end() && SetWindowTextW(it->second.window->handle(), it->second.later.c_str());
    }
    bool activate(WindowId id) override {
        const auto it = windows_.find(id);
        return it != windows_.end() && it->second.window->bring_to_front();
    }
    bool close(WindowId id) override {
        const auto it = windows_.find(id);
        if (it == windows_.end()) return false;
        const HWND gone = it->second.window->handle();
        windows_.erase(it);
        // Once the last window in front is gone, nothing takes its place
        // until the window manager activates another one.
        return test::wait_until([&] {
            const HWND front = GetForegroundWindow();
            if (front == gone) return false;
            if (windows_.empty()) return front == nullptr;
            return std::any_of(windows_.begin(), windows_.end(),
                               [&](const auto& shown) { return shown.second.window->handle() == front; });
        });
    }

    bool answers_at_once() const override { return true; }
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
        return test::wait_until(done, limit);
    }
    const char* title_changes_do_not_wake() const override {
        return "wine sends no event when a window's title changes, so the hook cannot tell";
    }

private:
    struct Shown {
        std::unique_ptr<TestWindow> window;
        std::wstring later;
    };
    std::map<WindowId, Shown> windows_;
    WindowId next_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Win32, ForegroundProbeContract,
                         ::testing::Values(ProbeBackend{"Win32", [] { return std::make_unique<Win32Desk>(); }}),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(Win32, ProbeWakeContract,
                         ::testing::Values(ProbeBackend{"Win32", [] { return std::make_unique<Win32Desk>(); }}),
                         backend_name);

}  // namespace
}  // namespace test

namespace {

using test::TestWindow;

// Long titles: the system copies 255 units; a cut inside a surrogate pair
// loses only that character (the mend), an unpaired surrogate anywhere else
// makes the title unusable.
TEST(ForegroundWin32, LongTitlesAndSurrogates) {
    const std::wstring emoji = L"\U0001F600";  // two UTF-16 units
    const std::string emoji_utf8 = "😀";
    struct Case {
        const char* name;
        std::wstring title;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"300 units cut to 255", std::wstring(300, L'a'), std::string(255, 'a')},
        {"exactly 255 units", std::wstring(255, L'b'), std::string(255, 'b')},
        {"254 units", std::wstring(254, L'c'), std::string(254, 'c')},
        {"cut between the halves of an emoji", std::wstring(254, L'd') + emoji + std::wstring(44, L'x'),
         std::string(254, 'd')},
        {"emoji ends exactly at the cut", std::wstring(253, L'e') + emoji + std::wstring(45, L'x'),
         std::string(253, 'e') + emoji_utf8},
        {"lone high surrogate inside", L"ab" + std::wstring(1, wchar_t(0xD800)) + L"cd", std::nullopt},
        {"lone low surrogate at the end", L"ab" + std::wstring(1, wchar_t(0xDC00)), std::nullopt},
        {"swapped pair", L"x" + std::wstring(1, wchar_t(0xDE00)) + std::wstring(1, wchar_t(0xD83D)) + L"y",
         std::nullopt},
        {"empty title", L"", std::nullopt},
    };
    TestWindow window(L"vorher");
    ASSERT_TRUE(window.bring_to_front());
    auto probe = make_foreground_probe();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetWindowTextW(window.handle(), c.title.c_str()));
        EXPECT_EQ(probe->foreground_window_title(), c.expected);
    }
}

// A window of this process owned by another thread that stops taking its
// messages (as the save dialog's worker does while a shell extension or a
// network drive holds it up). A title read that sent the window a message
// would wait for that thread; the probe's read must come back while the
// thread is still held, with the title.
TEST(ForegroundWin32, OwnWindowOnAHeldThreadIsReadAtOnce) {
    // Long enough that a read waiting for the thread stands out from any
    // scheduling delay; the held thread lets go after this at the latest.
    constexpr std::chrono::seconds k_held_for{5};
    const std::wstring title = L"Speichern unter \u20ac";
    HANDLE shown = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(release, nullptr);
    std::atomic<bool> in_front{false};
    std::atomic<bool> let_go{false};
    std::thread owner([&] {
        TestWindow window(title);
        in_front = window.bring_to_front();
        SetEvent(shown);
        // Held: no messages are taken until released or the span is over.
        WaitForSingleObject(release, static_cast<DWORD>(std::chrono::milliseconds(k_held_for).count()));
        let_go = true;
        test::pump_messages();  // answers a read that waited
    });
    WaitForSingleObject(shown, INFINITE);
    ASSERT_TRUE(in_front.load()) << "the held thread's window did not come to the front";

    auto probe = make_foreground_probe();
    const auto before = std::chrono::steady_clock::now();
    const std::optional<std::string> read = probe->foreground_window_title();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    const bool still_held = !let_go.load();
    SetEvent(release);
    owner.join();
    CloseHandle(shown);
    CloseHandle(release);

    std::cout << "title read of a held window of our own: " << took.count() << " ms\n";
    RecordProperty("title_read_ms", static_cast<int>(took.count()));
    EXPECT_TRUE(still_held) << "the read waited " << took.count() << " ms for the thread that owns the window";
    EXPECT_EQ(read, std::optional<std::string>("Speichern unter €"));
}

TEST(ForegroundWin32, AnotherProcessWindowIsRead) {
    // Wine's notepad, a window of another process, in front.
    wchar_t command[] = L"notepad.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    auto probe = make_foreground_probe();
    std::optional<std::string> title;
    const bool seen = test::wait_until([&] {
        HWND front = GetForegroundWindow();
        DWORD owner = 0;
        if (front != nullptr) GetWindowThreadProcessId(front, &owner);
        if (owner != process.dwProcessId) return false;
        title = probe->foreground_window_title();
        return title.has_value();
    });
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(seen);
    // "Untitled - Notepad" or its translation; the program's name is in it.
    EXPECT_NE(title->find(" - "), std::string::npos) << *title;
}

}  // namespace
}  // namespace fok
