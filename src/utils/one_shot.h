// A one-shot channel: exactly one message from a worker to the GUI thread,
// received without blocking. Dropping the receiver tells the sender nobody
// listens any more and runs the sender's cancellation, so a dialog still open
// at exit is taken down rather than left on screen.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace fok {

// How a sender stops work whose answer nobody waits for any more.
// Thread-safe: the receiving side cancels, the sender registers how.
class Cancellation {
public:
    // Runs `fn` on cancel(); at once (on this thread) when already cancelled.
    // Replaces an earlier registration.
    void on_cancel(std::function<void()> fn);
    // Drops the registration (the thing it would cancel is gone).
    void clear();
    void cancel();
    bool cancelled() const;

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> fn_;
};

template <class T>
class OneShot {
    struct State {
        std::mutex mutex;
        std::optional<T> message;
        bool receiver_gone = false;
        Cancellation cancellation;
    };

public:
    class Sender {
    public:
        // False when the receiver is gone; the message is then dropped.
        bool send(T message) {
            std::lock_guard lock(state_->mutex);
            if (state_->receiver_gone) return false;
            state_->message = std::move(message);
            return true;
        }
        // Cancelled when the receiver is dropped.
        Cancellation& cancellation() { return state_->cancellation; }

    private:
        friend class OneShot;
        explicit Sender(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                state_->receiver_gone = true;
            }
            state_->cancellation.cancel();
        }
        // None while nothing has arrived (a sender gone without a message
        // looks the same).
        std::optional<T> try_receive() {
            std::lock_guard lock(state_->mutex);
            std::optional<T> out = std::move(state_->message);
            state_->message.reset();
            return out;
        }

    private:
        friend class OneShot;
        explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make() {
        auto state = std::make_shared<State>();
        return {Sender(state), Receiver(state)};
    }
};

}  // namespace fok
