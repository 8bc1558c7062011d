// Cancellation of work whose result nobody waits for (see one_shot.h).
#include "utils/one_shot.h"

namespace fok {

void Cancellation::on_cancel(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        lock.unlock();
        if (fn) fn();
        return;
    }
    fn_ = std::move(fn);
}

void Cancellation::clear() {
    std::lock_guard lock(mutex_);
    fn_ = nullptr;
}

void Cancellation::cancel() {
    // The registered function runs under the lock so that clear() cannot
    // return while it is still using what it cancels.
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    if (fn_) fn_();
    fn_ = nullptr;
}

bool Cancellation::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

}  // namespace fok
