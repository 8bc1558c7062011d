// Session end on Windows: the main window's procedure is wrapped so that
// WM_ENDSESSION (logoff, shutdown, restart) runs the exit hook before it
// returns: after that return Windows may end the process at any moment.
// WM_QUERYENDSESSION is always granted; nothing is lost by ending.
#include "platform/session_end.h"

#include <windows.h>

#include <atomic>

namespace fok {
namespace {

std::atomic<bool> g_end_requested{false};
std::function<void()>* g_exit_hook = nullptr;
HWND g_window = nullptr;
WNDPROC g_previous_proc = nullptr;

LRESULT CALLBACK session_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wparam != FALSE) {
                g_end_requested = true;
                if (g_exit_hook != nullptr && *g_exit_hook) (*g_exit_hook)();
            }
            return 0;
        default:
            return CallWindowProcW(g_previous_proc, hwnd, message, wparam, lparam);
    }
}

}  // namespace

SessionEndWatch::SessionEndWatch(std::function<void()> run_exit_hook, void* native_window)
    : hook_(std::move(run_exit_hook)) {
    g_exit_hook = &hook_;
    g_window = static_cast<HWND>(native_window);
    if (g_window != nullptr) {
        g_previous_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(g_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&session_proc)));
    }
}

SessionEndWatch::~SessionEndWatch() {
    if (g_window != nullptr && g_previous_proc != nullptr) {
        SetWindowLongPtrW(g_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous_proc));
    }
    g_window = nullptr;
    g_previous_proc = nullptr;
    g_exit_hook = nullptr;
}

bool SessionEndWatch::requested() const {
    return g_end_requested;
}

}  // namespace fok
