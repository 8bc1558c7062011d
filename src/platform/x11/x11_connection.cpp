// Connection (see x11_connection.h).
#include "platform/x11/x11_connection.h"

#include <array>
#include <utility>

#include "platform/posix/fd_wake.h"

namespace fok::x11 {
std::shared_ptr<Connection> Connection::shared(Role role) {
    // Only the GUI thread makes users; the lock keeps a test's helper
    // threads honest all the same.
    static std::mutex made_mutex;
    static std::array<std::weak_ptr<Connection>, 2> made;
    std::lock_guard lock(made_mutex);
    std::weak_ptr<Connection>& slot = made[role == Role::input ? 0 : 1];
    std::shared_ptr<Connection> connection = slot.lock();
    if (!connection) {
        connection = std::make_shared<Connection>();
        slot = connection;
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
        // A watched connection with no request since our own read holds
        // nothing the watch has not told of (news_): what came since, it sees
        // once armed again, paused or not, and wakes the loop for it.
        const unsigned long next = XNextRequest(d);
        const bool unchanged = read_once_ && next == read_at_request_;
        if (watch_ && !news_ && unchanged) read = false;
        // Without a watch, right after the last request's answer: taking it
        // emptied the socket, and what XCB read beyond the answer the next
        // reading moves over (the reader's first take_events, which follows
        // no request of its own). A watched one reads even then: events XCB
        // holds would otherwise wait for the next news, since the socket
        // they came on is empty and the watch sees nothing.
        const bool answered = next != read_at_request_ && next - 1 == LastKnownRequestProcessed(d);
        if (!watch_ && answered) {
            read = false;
            read_at_request_ = next;
            read_once_ = true;
        }
        news_ = false;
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
        if (watch_) watch_->arm();
    }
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
    std::lock_guard lock(mutex_);
    // Paused meanwhile: the GUI thread reads whatever is there itself.
    if (asking_ || !watch_) return;
    // Nothing but the events selected comes unasked on this connection.
    news_ = true;
    for (auto& [owner, wake] : wakes_) wake();
}

}  // namespace fok::x11
