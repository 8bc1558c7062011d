// Who GNOME Shell is on the session bus. Anyone may send a message that looks
// like the shell's; only the connection that owns org.gnome.Shell is believed.
// It is followed as it changes (a shell restarted on X11 gets a new one).
#pragma once

#include <memory>
#include <string>

#include <systemd/sd-bus.h>

#include "platform/dbus/session_bus.h"

namespace fok::gnome {

inline constexpr char k_shell_name[] = "org.gnome.Shell";

struct SlotRelease {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
// A pending call or an installed match: releasing it cancels it, so that no
// callback reaches an object that has gone.
using Slot = std::unique_ptr<sd_bus_slot, SlotRelease>;

struct MessageRelease {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Message = std::unique_ptr<sd_bus_message, MessageRelease>;

// True for an error that the bus or sd-bus itself made up (no answer in
// time, the peer gone, the connection lost) rather than one a peer sent.
bool from_bus_itself(sd_bus_message* message);

class ShellOwner {
public:
    // Asks the bus once, with the start-up timeout, and from then on learns
    // every change in the bus's own signals, taken in the bus's pump.
    explicit ShellOwner(dbus::SessionBus& bus);
    // The bus keeps this object's address for the signals.
    ShellOwner(const ShellOwner&) = delete;
    ShellOwner& operator=(const ShellOwner&) = delete;

    // The owner's unique name; empty while nobody owns org.gnome.Shell.
    const std::string& name() const { return name_; }
    // True when `message` came from the owner.
    bool sent(sd_bus_message* message) const;

private:
    static int on_owner_changed(sd_bus_message* message, void* self, sd_bus_error*);

    std::string name_;
    Slot match_;
};

}  // namespace fok::gnome
