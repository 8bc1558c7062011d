// The real Win32 foreground probe under wine: titles of real windows brought
// to the front, read back through GetForegroundWindow + GetWindowTextW.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/foreground.h"
#include "wine/wine_test_support.h"

namespace fok {
namespace {

using test::TestWindow;

std::optional<std::string> probe_front(TestWindow& window) {
    EXPECT_TRUE(window.bring_to_front());
    return make_foreground_probe()->foreground_window_title();
}

TEST(ForegroundWin32, TitleRoundTripsWithUmlautsAndEmoji) {
    TestWindow window(L"Gr\u00f6\u00dfe \u2013 \u00dcbersicht \U0001F600 \u00c4rger");
    EXPECT_EQ(probe_front(window), std::optional<std::string>("Größe – Übersicht 😀 Ärger"));
}

TEST(ForegroundWin32, FollowsTheWindowInFront) {
    TestWindow first(L"Erstes Fenster", 50, 50);
    TestWindow second(L"Zweites Fenster", 300, 200);
    auto probe = make_foreground_probe();
    ASSERT_TRUE(first.bring_to_front());
    EXPECT_EQ(probe->foreground_window_title(), std::optional<std::string>("Erstes Fenster"));
    ASSERT_TRUE(second.bring_to_front());
    EXPECT_EQ(probe->foreground_window_title(), std::optional<std::string>("Zweites Fenster"));
    // A title that changes gives the new text on the next probe.
    SetWindowTextW(second.handle(), L"Zweites Fenster \u2022 ge\u00e4ndert");
    EXPECT_EQ(probe->foreground_window_title(), std::optional<std::string>("Zweites Fenster • geändert"));
}

// The system's event hook says when another window comes to the front; the
// change stays pending until read, and nothing wakes once the wake is taken
// back. (Wine sends no event when a title changes, so that case is not
// proven here.)
TEST(ForegroundWin32, HookWakesWhenAnotherWindowComesToTheFront) {
    TestWindow first(L"Vorn", 50, 50);
    TestWindow second(L"Dahinter", 300, 200);
    // The window manager's own activation of the new windows first.
    test::pump_for(std::chrono::milliseconds(500));
    auto probe = make_foreground_probe();
    int wakes = 0;
    probe->wake_on_change([&] { ++wakes; });
    ASSERT_TRUE(first.bring_to_front());
    ASSERT_TRUE(test::wait_until([&] { return probe->foreground_window_title() == std::optional<std::string>("Vorn"); }));
    test::pump_for(std::chrono::milliseconds(300));
    ASSERT_EQ(GetForegroundWindow(), first.handle()) << "the window manager moved the focus on its own";
    EXPECT_EQ(probe->foreground_window_title(), std::optional<std::string>("Vorn"));
    EXPECT_FALSE(probe->change_pending());

    wakes = 0;
    ASSERT_TRUE(second.bring_to_front());
    EXPECT_TRUE(test::wait_until([&] { return wakes > 0; })) << "no wake on the switch";
    EXPECT_TRUE(probe->change_pending());
    EXPECT_EQ(probe->foreground_window_title(), std::optional<std::string>("Dahinter"));
    EXPECT_FALSE(probe->change_pending());

    probe->wake_on_change({});
    wakes = 0;
    ASSERT_TRUE(first.bring_to_front());
    test::pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(wakes, 0) << "woke after the wake was taken back";
}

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

TEST(ForegroundWin32, NoWindowInFrontIsNone) {
    // Once the last window in front is gone, nothing takes its place until the
    // window manager activates another one.
    {
        TestWindow window(L"gleich weg");
        ASSERT_TRUE(window.bring_to_front());
    }
    auto probe = make_foreground_probe();
    ASSERT_TRUE(test::wait_until([] { return GetForegroundWindow() == nullptr; }))
        << "front window still " << GetForegroundWindow();
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
}

}  // namespace
}  // namespace fok
