// Connection (see x11_connection.h).
#include "platform/x11/x11_connection.h"

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/posix/fd_wake.h"

namespace fok::x11 {
namespace {

// Message kinds of the X protocol's server-to-client stream.
constexpr unsigned char k_error = 0;
constexpr unsigned char k_reply = 1;
constexpr unsigned char k_generic_event = 35;
// Every message is at least this long; replies and generic events say how
// many 4-byte units follow.
constexpr std::size_t k_message = 32;

}  // namespace

std::shared_ptr<Connection> Connection::shared() {
    // Only the GUI thread makes users; the lock keeps a test's helper
    // threads honest all the same.
    static std::mutex made_mutex;
    static std::weak_ptr<Connection> made;
    std::lock_guard lock(made_mutex);
    std::shared_ptr<Connection> connection = made.lock();
    if (!connection) {
        connection = std::make_shared<Connection>();
        made = connection;
    }
    return connection;
}

Connection::Connection() {
    if (!connection_) return;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display(), "XInputExtension", &xi_opcode_, &event, &error)) xi_opcode_ = 0;
    read_at_request_ = XNextRequest(display());
}

Connection::~Connection() {
    std::unique_ptr<FdWake> watch;
    {
        std::lock_guard lock(mutex_);
        watch = std::move(watch_);
        wakes_.clear();
    }
    rest_.notify_all();
}

int Connection::listen(Listener listener) {
    const int id = next_listener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Connection::unlisten(int id) {
    listeners_.erase(id);
}

void Connection::select(Window window, const void* owner, long mask) {
    if (!connection_) return;
    auto& owners = masks_[window];
    if (mask == 0) {
        owners.erase(owner);
    } else {
        owners[owner] = mask;
    }
    long all = 0;
    for (const auto& [who, bits] : owners) all |= bits;
    if (owners.empty()) masks_.erase(window);
    XSelectInput(display(), window, all);
}

void Connection::asking() {
    std::lock_guard lock(mutex_);
    asking_ = true;
    if (watch_) watch_->pause();
}

void Connection::take_events() {
    if (!connection_) return;
    Display* d = display();
    bool read = true;
    {
        std::lock_guard lock(mutex_);
        // Xlib reads the socket until it is empty when it takes a reply, so
        // after the last request's answer, or with no request since our own
        // read, the queue holds everything that had come; what comes later
        // the watch sees, paused or not, once it is armed again.
        const bool drained =
            (read_once_ && XNextRequest(d) == read_at_request_) || XNextRequest(d) - 1 == LastKnownRequestProcessed(d);
        if (watch_ && !news_ && !input_.load() && drained) read = false;
        news_ = false;
        input_ = false;
    }
    if (read) {
        // Also moves what the last reply's read brought beyond the reply.
        (void)XEventsQueued(d, QueuedAfterReading);
        read_at_request_ = XNextRequest(d);
        read_once_ = true;
    }
    while (XEventsQueued(d, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        for (auto& [id, listener] : listeners_) listener(event);
    }
    {
        std::lock_guard lock(mutex_);
        asking_ = false;
        ++takes_;
        if (watch_) watch_->arm();
    }
    rest_.notify_all();
}

void Connection::wake_on_news(const void* owner, std::function<void()> wake) {
    std::unique_ptr<FdWake> gone;
    {
        std::lock_guard lock(mutex_);
        if (wake) {
            wakes_[owner] = std::move(wake);
        } else {
            wakes_.erase(owner);
        }
        if (wakes_.empty()) {
            gone = std::move(watch_);
            // A watch resting behind input ends its rest now.
            rest_.notify_all();
        } else if (!watch_ && connection_) {
            watch_ = std::make_unique<FdWake>(ConnectionNumber(display()), [this] { on_watch(); });
            // The socket may hold what came before the watch: the next
            // take_events reads it.
            news_ = true;
        }
    }
    // Joined outside the lock: its thread may be waiting for it.
}

void Connection::on_watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Paused meanwhile: the GUI thread reads whatever is there itself.
        if (asking_ || !watch_) return;
        std::array<unsigned char, 4096> head{};
        const ssize_t got = recv(ConnectionNumber(display()), head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got > 0 && holds_news(head.data(), static_cast<std::size_t>(got), xi_opcode_)) {
            news_ = true;
            for (auto& [owner, wake] : wakes_) wake();
            return;
        }
        if (got <= 0) {
            // Taken by a reading meanwhile: watch for what comes next.
            watch_->arm();
            return;
        }
        // Input only: the reader takes it at its next reading. News may
        // still come behind it; it is looked for again after a rest, here,
        // since the socket stays readable until the reading.
        input_ = true;
        const unsigned long takes = takes_;
        rest_.wait_for(lock, k_input_rest, [&] { return !watch_ || takes_ != takes; });
        // A reading meanwhile armed the watch itself.
        if (takes_ != takes) return;
    }
}

bool Connection::holds_news(const unsigned char* bytes, std::size_t size, int xi_opcode) {
    std::size_t at = 0;
    while (size - at >= k_message) {
        const unsigned char* m = bytes + at;
        const unsigned char kind = m[0] & 0x7f;  // the top bit marks a sent event
        std::size_t length = k_message;
        if (kind == k_reply || kind == k_generic_event) {
            std::uint32_t extra = 0;
            std::memcpy(&extra, m + 4, sizeof extra);  // in the client's byte order
            length += static_cast<std::size_t>(extra) * 4;
        }
        // Raw input and what only the reader and the cover care for are
        // taken at the next reading, with no wake of their own.
        const bool quiet = (kind == k_generic_event && xi_opcode != 0 && m[1] == xi_opcode) ||
                           kind == VisibilityNotify || kind == MappingNotify;
        if (!quiet) return true;
        if (length > size - at) break;
        at += length;
    }
    return false;
}

}  // namespace fok::x11
