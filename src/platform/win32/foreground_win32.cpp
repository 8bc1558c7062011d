// Foreground window title on Windows: GetForegroundWindow, then the title
// into a 256-unit buffer, converted strictly to UTF-8.
// Reading costs no more than a call into the system, so nothing is kept;
// the system's event hook tells when the window in front or its title
// changes, to wake the frame loop, once until the loop has read.
#include "platform/foreground.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "utils/utf.h"

namespace fok {
namespace {

class Win32ForegroundProbe;

// The hook's callback is a plain function; the one probe that listens.
std::atomic<Win32ForegroundProbe*> g_listening{nullptr};

class Win32ForegroundProbe final : public ForegroundProbe {
public:
    ~Win32ForegroundProbe() override { wake_on_change({}); }

    std::optional<std::string> foreground_window_title() override {
        pending_ = false;
        HWND window = GetForegroundWindow();
        seen_front_ = window;
        if (window == nullptr) return std::nullopt;  // activation is passing between windows

        // The system copies at most 255 units and the terminating zero.
        std::array<wchar_t, title_max_utf16_units + 1> buffer{};
        const int copied = read_title(window, buffer.data(), static_cast<int>(buffer.size()));
        if (copied <= 0) return std::nullopt;  // untitled, or the window is gone

        // wchar_t is UTF-16 here but a distinct type from char16_t.
        std::u16string units(buffer.begin(), buffer.begin() + copied);
        // A cut inside a surrogate pair drops the half instead of the title.
        return utf16_to_utf8(cap_utf16(units));
    }

    // Out-of-context hooks call back on this thread while it takes its
    // window messages, which the frame loop does whenever it waits: the
    // call is set up and taken down on the GUI thread. Besides the
    // foreground event, a change of keyboard focus is heard too: wine sends
    // only that one, and the check below keeps it cheap on Windows.
    void wake_on_change(std::function<void()> wake) override {
        for (HWINEVENTHOOK& hook : hooks_) {
            if (hook != nullptr) UnhookWinEvent(hook);
            hook = nullptr;
        }
        Win32ForegroundProbe* self = this;
        g_listening.compare_exchange_strong(self, nullptr);
        wake_ = std::move(wake);
        if (!wake_) return;
        g_listening = this;
        const DWORD events[] = {EVENT_SYSTEM_FOREGROUND, EVENT_OBJECT_FOCUS, EVENT_OBJECT_NAMECHANGE};
        for (std::size_t i = 0; i < hooks_.size(); ++i) {
            hooks_[i] = SetWinEventHook(events[i], events[i], nullptr, &on_event, 0, 0, WINEVENT_OUTOFCONTEXT);
        }
    }

    bool change_pending() override { return pending_; }

private:
    // For a window of another process GetWindowTextW reads the caption the
    // system keeps, without a message. For one of ours it sends WM_GETTEXT
    // and waits for the thread that owns the window, which may be the save
    // dialog's worker held up inside a shell extension: this thread would
    // freeze with it. InternalGetWindowText reads that same kept caption
    // without any message, so it cannot wait at all; a SendMessageTimeoutW
    // would still stall every reading by its timeout and then give nothing.
    // Our windows keep their title the usual way (DefWindowProc), so the kept
    // caption is the title.
    static int read_title(HWND window, wchar_t* buffer, int size) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == GetCurrentProcessId()) return InternalGetWindowText(window, buffer, size);
        return GetWindowTextW(window, buffer, size);
    }

    static void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
        Win32ForegroundProbe* probe = g_listening;
        if (probe == nullptr || !probe->wake_) return;
        const HWND front = GetForegroundWindow();
        if (event == EVENT_OBJECT_NAMECHANGE) {
            // Names of every object in every program pass by; only the title
            // of the window in front matters.
            if (object != OBJID_WINDOW || child != CHILDID_SELF || window != front) return;
        } else {
            // Focus moves inside programs all the time; only a new window in
            // front matters, and only once.
            if (front == probe->seen_front_) return;
            probe->seen_front_ = front;
        }
        // The loop woken for the first change reads at its next poll
        // whatever came after it: one wake until that reading, as the
        // descriptor watches of the other desktops give.
        if (probe->pending_) return;
        probe->pending_ = true;
        probe->wake_();
    }

    std::array<HWINEVENTHOOK, 3> hooks_{};
    std::function<void()> wake_;
    // The window in front at the last reading or the last wake.
    HWND seen_front_ = nullptr;
    bool pending_ = false;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    return std::make_unique<Win32ForegroundProbe>();
}

}  // namespace fok
