// A one-shot channel: exactly one message from a worker to the GUI thread,
// received without blocking. Dropping the receiver tells the sender nobody
// listens any more and runs the sender's cancellation, so a dialog still open
// at exit is taken down rather than left on screen; the program's end can
// also wait, for a bounded time, until the sender has finished taking it
// down.
#pragma once

#include <chrono>
#include <condition_variable>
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
        std::condition_variable sender_ended;
        std::optional<T> message;
        bool receiver_gone = false;
        bool sender_gone = false;
        Cancellation cancellation;
    };

public:
    // One of a kind: its end is what the receiver may wait for.
    class Sender {
    public:
        Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
        Sender& operator=(Sender&& other) noexcept {
            if (this != &other) {
                finish();
                state_ = std::move(other.state_);
            }
            return *this;
        }
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() { finish(); }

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
        void finish() {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                state_->sender_gone = true;
            }
            state_->sender_ended.notify_all();
            state_.reset();
        }
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        Receiver(const Receiver&) = delete;
        Receiver& operator=(const Receiver&) = delete;
        ~Receiver() { give_up(); }
        // Gives up the message, as dropping the receiver does, and waits at
        // most `most` for the sender to be gone. True when it is.
        bool give_up_and_wait(std::chrono::milliseconds most) {
            if (!state_) return true;
            give_up();
            std::unique_lock lock(state_->mutex);
            return state_->sender_ended.wait_for(lock, most, [this] { return state_->sender_gone; });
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
        void give_up() {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                state_->receiver_gone = true;
            }
            state_->cancellation.cancel();
        }
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make() {
        auto state = std::make_shared<State>();
        return {Sender(state), Receiver(state)};
    }
};

}  // namespace fok
