// One client connection to the Wayland compositor of $WAYLAND_DISPLAY, owned
// by one probe or reader, and the list of globals it offers. Two ways to read
// events: pump() never waits, for the GUI thread; wait_and_read() waits for
// the compositor or a stop descriptor, for a thread of the owner's that reads
// as fast as the compositor writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;

namespace fok::wayland {

struct Global {
    std::uint32_t name = 0;
    std::string interface;
    std::uint32_t version = 0;
};

// The socket name the session's compositor listens on; empty outside a
// Wayland session, so that an X11 session is never mistaken for a Wayland
// one through the default socket name.
std::string session_display_name();

class Connection {
public:
    // Connects to the session's compositor, when there is one.
    Connection() : Connection(session_display_name()) {}
    // Connects to `name` (nothing when empty) and lists its globals. A
    // readable `stop_fd` gives up the wait for them.
    explicit Connection(const std::string& name, int stop_fd = -1);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False without a connection and, for good, once it broke.
    explicit operator bool() const { return display_ != nullptr && alive_; }
    wl_display* display() const { return display_; }
    wl_registry* registry() const { return registry_; }

    // The globals as the first round trip listed them.
    const std::vector<Global>& globals() const { return globals_; }
    const Global* find(const std::string& interface) const;

    // Waits for the compositor to answer all requests so far, at most a few
    // seconds (a compositor that takes longer counts as broken) or until
    // `stop_fd` is readable.
    bool roundtrip(int stop_fd = -1);
    // Sends what is queued, reads what has arrived and runs its handlers,
    // without waiting. False, and from then on inert, when the connection
    // broke.
    bool pump();

    enum class Wait { read, timed_out, stopped, broken };
    // Sends what is queued, waits up to `timeout_ms` (-1: for ever) for
    // events or for `stop_fd` to be readable, then reads what the socket
    // holds and runs its handlers. Once broken, returns broken at once.
    Wait wait_and_read(int stop_fd, int timeout_ms);

private:
    bool fail();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    bool alive_ = false;
    std::vector<Global> globals_;
};

}  // namespace fok::wayland
