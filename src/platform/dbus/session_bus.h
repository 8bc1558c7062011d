// One connection to the user's session bus, owned by one probe or reader.
// Nothing here waits except start-up questions with a short timeout: the
// probes run on the GUI thread, so replies and signals are taken in pump().
#pragma once

#include <cstdint>
#include <string>

struct sd_bus;

namespace fok::dbus {

// Start-up questions give up after this long; a desktop shell that needs
// longer is not one we can follow frame by frame anyway.
inline constexpr std::uint64_t k_startup_timeout_us = 500'000;

class SessionBus {
public:
    // Connects to $DBUS_SESSION_BUS_ADDRESS (or the user's default bus).
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // False without a connection and, for good, once the bus is gone.
    explicit operator bool() const { return bus_ != nullptr && alive_; }
    sd_bus* get() const { return bus_; }

    // Our connection's unique name (":1.42"), empty without a connection.
    std::string unique_name() const;
    // The unique name that owns a well-known name right now, empty when
    // nobody does or the question failed. Waits up to k_startup_timeout_us.
    std::string owner_of(const char* well_known_name) const;

    // Sends what is queued and runs the handlers of every reply and signal
    // that has arrived, without waiting. False, and from then on inert, when
    // the connection broke.
    bool pump();

private:
    sd_bus* bus_ = nullptr;
    bool alive_ = false;
};

}  // namespace fok::dbus
