// Threads of ours: each one starts through start_thread, which gives it what
// the crash hook needs there. A fatal signal runs its handler on the stack
// of the thread it hits; for a stack overflow that stack is full, so without
// a stack of its own for signals the handler cannot run and the crash leaves
// no line. The system only gives a thread what it asks for itself.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

namespace fok {

// An alternate signal stack for the calling thread while the object lives
// (POSIX); on Windows, where the exception filter runs on every thread
// alike, nothing. Failing to get one leaves the thread as the system made
// it.
class CrashStack {
public:
    CrashStack();
    ~CrashStack();
    CrashStack(const CrashStack&) = delete;
    CrashStack& operator=(const CrashStack&) = delete;

private:
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    // The stack the thread had before (a sanitizer's, say), put back after.
    void* previous_ = nullptr;
    std::size_t previous_size_ = 0;
    int previous_flags_ = 0;
};

// std::thread with the same arguments (decay-copied, exceptions alike), the
// body running under a CrashStack.
template <class F, class... Args>
std::thread start_thread(F&& body, Args&&... args) {
    return std::thread(
        [](std::decay_t<F> f, std::decay_t<Args>... a) {
            const CrashStack crash_stack;
            std::invoke(std::move(f), std::move(a)...);
        },
        std::forward<F>(body), std::forward<Args>(args)...);
}

}  // namespace fok
