#include "platform/gnome/shell_owner.h"

#include <cstring>

namespace fok::gnome {
namespace {

// Installing the match is not waited for; should the bus refuse it, owner
// changes go unseen, which the default handler would punish by closing the
// connection.
int ignore_install_result(sd_bus_message*, void*, sd_bus_error*) { return 0; }

}  // namespace

bool from_bus_itself(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender == nullptr || std::strcmp(sender, "org.freedesktop.DBus") == 0;
}

ShellOwner::ShellOwner(dbus::SessionBus& bus) {
    if (!bus) return;
    sd_bus_slot* slot = nullptr;
    // The match goes first: a change between it and the question below is
    // then both in the answer and in a signal queued before it, and applying
    // the queued signals later ends in the same state.
    const std::string rule = std::string("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                             k_shell_name + "'";
    if (sd_bus_add_match_async(bus.get(), &slot, rule.c_str(), on_owner_changed, ignore_install_result, this) >= 0) {
        match_.reset(slot);
    }
    name_ = bus.owner_of(k_shell_name);
}

bool ShellOwner::sent(sd_bus_message* message) const {
    const char* sender = sd_bus_message_get_sender(message);
    return !name_.empty() && sender != nullptr && name_ == sender;
}

int ShellOwner::on_owner_changed(sd_bus_message* message, void* self, sd_bus_error*) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (std::strcmp(name, k_shell_name) != 0) return 0;
    static_cast<ShellOwner*>(self)->name_ = new_owner;
    return 0;
}

}  // namespace fok::gnome
