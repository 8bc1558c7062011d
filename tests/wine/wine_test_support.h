// Helpers for the tests that run the Win32 seams under wine in a real X
// server: a top-level window brought to the front, message pumping, waiting
// with a deadline, and xdotool started as a Unix program next to wine.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace fok::test {

inline void pump_messages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Pumps this thread's messages until `done` holds or the limit has passed.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pump_messages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Pumps messages for a while (input the X server delivers needs a queue that moves).
inline void pump_for(std::chrono::milliseconds span) {
    wait_until([] { return false; }, span);
}

// Starts xdotool with `args`. Wine runs Unix programs but cannot wait for
// them, so callers wait for the effect instead; chain steps in one call
// ("keydown a sleep 1 keyup a") when their order matters.
inline bool xdotool(const std::wstring& args) {
    std::wstring command = L"/usr/bin/xdotool " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Asks for `window` in front and waits until the system reports it there.
// Wine passes SetForegroundWindow on to the window manager as a request from
// the application, which openbox's focus-stealing guard refuses now and then
// (about one run in three when another window has just been mapped). The
// fallback is what a pager or a user does: activation of the window's X window
// through xdotool, which the window manager honours.
inline bool bring_to_front(HWND window) {
    SetForegroundWindow(window);
    const auto in_front = [window] { return GetForegroundWindow() == window; };
    if (wait_until(in_front, std::chrono::seconds(2))) return true;
    // winex11 keeps the X window of a top-level window in this property.
    const auto xid = reinterpret_cast<std::uintptr_t>(GetPropW(window, L"__wine_x11_whole_window"));
    if (xid == 0 || !xdotool(L"windowactivate " + std::to_wstring(xid))) return false;
    return wait_until(in_front);
}

// A plain visible top-level window that counts the auto-repeated key-downs
// it receives (bit 30 of lParam: the key was already down).
class TestWindow {
public:
    explicit TestWindow(const std::wstring& title, int x = 100, int y = 100, int w = 400, int h = 300) {
        static const ATOM window_class = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &TestWindow::procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
            wc.lpszClassName = L"FokTestWindow";
            return RegisterClassW(&wc);
        }();
        (void)window_class;
        handle_ = CreateWindowExW(0, L"FokTestWindow", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        pump_messages();
    }
    ~TestWindow() {
        if (handle_ != nullptr) DestroyWindow(handle_);
        pump_messages();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return handle_; }
    int repeated_key_downs() const { return repeats_; }

    bool bring_to_front() { return test::bring_to_front(handle_); }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self != nullptr && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && (lparam & (1L << 30)) != 0) {
            ++self->repeats_;
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    HWND handle_ = nullptr;
    int repeats_ = 0;
};

}  // namespace fok::test
