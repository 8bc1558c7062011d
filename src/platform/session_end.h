// The ways a session ends without the window's close control: a termination
// signal (SIGTERM at shutdown, SIGHUP when the terminal goes, SIGINT), the
// display connection breaking (the X server gone at logout), the end of a
// Windows session (logoff, shutdown). Each takes the same exit path as a
// close: the exit hook runs once, then the process ends.
#pragma once

#include <functional>

namespace fok {

class SessionEndWatch {
public:
    // `run_exit_hook` may be called more than once (only the first call may
    // act) and must not touch the display or GL. It is called from here only
    // when the program cannot get back to its loop first: the display
    // connection is gone (the process then ends at once with status 1 and an
    // "Error: " line on standard error), or Windows is ending the session
    // (the loop then ends as after a close). `native_window` is the HWND on
    // Windows and unused elsewhere. One watch at a time.
    SessionEndWatch(std::function<void()> run_exit_hook, void* native_window);
    ~SessionEndWatch();
    SessionEndWatch(const SessionEndWatch&) = delete;
    SessionEndWatch& operator=(const SessionEndWatch&) = delete;

    // True once the program has been asked to end (a termination signal, the
    // end of a Windows session); the loop then ends as if the window had been
    // closed. The loop sees a signal within its longest wait (one second).
    bool requested() const;

private:
    std::function<void()> hook_;
};

}  // namespace fok
