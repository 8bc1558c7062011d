// One connection to the user's session bus, owned by one probe or reader,
// and the pieces every desktop backend on it needs: owned messages and slots,
// matches whose installation is never waited for, and the owner of a
// well-known name followed as it changes.
// Nothing here waits except start-up questions with a short timeout: the
// probes run on the GUI thread, so replies and signals are taken in pump().
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

namespace fok::dbus {

// Start-up questions give up after this long; a desktop shell that needs
// longer is not one we can follow frame by frame anyway.
inline constexpr std::uint64_t k_startup_timeout_us = 500'000;

struct SlotRelease {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
// A pending call, an installed match or an exported object: releasing it
// cancels it, so that no callback reaches an object that has gone. Members of
// this type go after the connection in a class, so they are released first.
using Slot = std::unique_ptr<sd_bus_slot, SlotRelease>;

struct MessageRelease {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

// True for an error that the bus or sd-bus itself made up (no answer in
// time, the peer gone, the connection lost) rather than one a peer sent.
bool from_bus_itself(sd_bus_message* message);

// True when `message` was sent by the connection `unique_name`.
bool sent_by(sd_bus_message* message, const std::string& unique_name);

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
    // For waking the frame loop on news; -1 without a connection.
    int fd() const;

    // Our connection's unique name (":1.42"), empty without a connection.
    std::string unique_name() const;
    // The unique name that owns a well-known name right now, empty when
    // nobody does or the question failed. Waits up to k_startup_timeout_us.
    std::string owner_of(const char* well_known_name) const;

    // A new method call, null when sd-bus could not make one.
    Message method_call(const std::string& destination, const char* path, const char* interface,
                        const char* member) const;
    // Sends `call` and waits up to k_startup_timeout_us; null on an error
    // answer or none. For start-up and shutdown only.
    Message call_and_wait(const Message& call) const;
    // Sends `call`; `on_reply` gets the answer (or the error sd-bus makes up
    // after `timeout_us`) in a later pump. Null when it could not be sent.
    Slot call_async(const Message& call, sd_bus_message_handler_t on_reply, void* data, std::uint64_t timeout_us) const;
    // Installs a match without waiting for the bus to confirm it. Should the
    // bus refuse it, the signals go unseen; sd-bus's default would be to
    // close the connection. Null when it could not be sent.
    Slot add_match(const std::string& rule, sd_bus_message_handler_t on_signal, void* data) const;

    // Sends what is queued and runs the handlers of every reply and signal
    // that has arrived, without waiting. False, and from then on inert, when
    // the connection broke.
    bool pump();
    // The last pump ran out of time with messages left: pump again soon, as
    // nothing on the socket will say so.
    bool backlog() const { return backlog_; }

private:
    sd_bus* bus_ = nullptr;
    bool alive_ = false;
    bool backlog_ = false;
};

// "sender='<unique_name>'," for a match rule, so the bus itself drops what
// anyone else sends: a flood of look-alike signals never reaches us. Empty
// for an empty name.
std::string sender_rule(const std::string& unique_name);

// Who owns a well-known name on the bus. Anyone may send a message that looks
// like a desktop shell's; only the connection that owns its name is believed.
// It is followed as it changes (a shell restarted, or gone).
class NameOwner {
public:
    // Asks the bus once, with the start-up timeout, and from then on learns
    // every change in the bus's own signals, taken in the bus's pump.
    NameOwner(SessionBus& bus, std::string well_known_name);
    // The bus keeps this object's address for the signals.
    NameOwner(const NameOwner&) = delete;
    NameOwner& operator=(const NameOwner&) = delete;

    // The owner's unique name; empty while nobody owns the name.
    const std::string& name() const { return owner_; }
    // True when `message` came from the owner.
    bool sent(sd_bus_message* message) const { return sent_by(message, owner_); }

private:
    static int on_owner_changed(sd_bus_message* message, void* self, sd_bus_error*);

    std::string well_known_;
    std::string owner_;
    Slot match_;
};

}  // namespace fok::dbus
