// One client connection to the Wayland compositor of $WAYLAND_DISPLAY, owned
// by one probe or reader, and the list of globals it offers. Reading events
// never waits: the probes run on the GUI thread.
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

class Connection {
public:
    // Connects only when WAYLAND_DISPLAY is set, so that an X11 session is
    // never mistaken for a Wayland one through the default socket name.
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False without a connection and, for good, once the compositor is gone.
    explicit operator bool() const { return display_ != nullptr && alive_; }
    wl_display* display() const { return display_; }
    wl_registry* registry() const { return registry_; }

    // The globals as the first round trip listed them.
    const std::vector<Global>& globals() const { return globals_; }
    const Global* find(const std::string& interface) const;

    // Waits for the compositor to answer all requests so far; for start-up.
    bool roundtrip();
    // Sends what is queued, reads what has arrived and runs its handlers,
    // without waiting. False, and from then on inert, when the connection
    // broke.
    bool pump();

private:
    bool fail();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    bool alive_ = false;
    std::vector<Global> globals_;
};

}  // namespace fok::wayland
