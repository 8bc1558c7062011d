// sd-bus underneath: sd_bus_process() runs one queued item per call, so a
// pump loops until it reports nothing left. What sd-bus has read already no
// longer makes the socket readable, so nothing would wake us for it: a pump
// empties the queue, within a time bound so that a flood of messages cannot
// hold up a frame, and says when it had to leave some. Never sd_bus_flush():
// it waits until the peer has taken everything.
#include "platform/dbus/session_bus.h"

#include <chrono>
#include <cstring>

namespace fok::dbus {
namespace {

constexpr auto k_pump_budget = std::chrono::milliseconds(20);

int ignore_install_result(sd_bus_message*, void*, sd_bus_error*) {
    return 0;
}

}  // namespace

bool from_bus_itself(sd_bus_message* message) {
    const char* sender = sd_bus_message_get_sender(message);
    return sender == nullptr || std::strcmp(sender, "org.freedesktop.DBus") == 0;
}

bool sent_by(sd_bus_message* message, const std::string& unique_name) {
    const char* sender = sd_bus_message_get_sender(message);
    return !unique_name.empty() && sender != nullptr && unique_name == sender;
}

SessionBus::SessionBus() {
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        return;
    }
    alive_ = true;
}

SessionBus::~SessionBus() {
    // Closed without flushing: whatever must arrive was already answered.
    if (bus_ != nullptr) sd_bus_close_unref(bus_);
}

int SessionBus::fd() const {
    return *this ? sd_bus_get_fd(bus_) : -1;
}

std::string SessionBus::unique_name() const {
    const char* name = nullptr;
    if (!*this || sd_bus_get_unique_name(bus_, &name) < 0 || name == nullptr) return {};
    return name;
}

std::string SessionBus::owner_of(const char* well_known_name) const {
    Message request =
        method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner");
    if (!request || sd_bus_message_append(request.get(), "s", well_known_name) < 0) return {};
    const Message reply = call_and_wait(request);
    const char* name = nullptr;
    if (!reply || sd_bus_message_read(reply.get(), "s", &name) < 0 || name == nullptr) return {};
    return name;
}

Message SessionBus::method_call(const std::string& destination, const char* path, const char* interface,
                                const char* member) const {
    sd_bus_message* call = nullptr;
    if (!*this || destination.empty() ||
        sd_bus_message_new_method_call(bus_, &call, destination.c_str(), path, interface, member) < 0) {
        return nullptr;
    }
    return Message(call);
}

Message SessionBus::call_and_wait(const Message& call) const {
    sd_bus_message* reply = nullptr;
    if (!*this || !call || sd_bus_call(bus_, call.get(), k_startup_timeout_us, nullptr, &reply) < 0) return nullptr;
    return Message(reply);
}

Slot SessionBus::call_async(const Message& call, sd_bus_message_handler_t on_reply, void* data,
                            std::uint64_t timeout_us) const {
    sd_bus_slot* slot = nullptr;
    if (!*this || !call || sd_bus_call_async(bus_, &slot, call.get(), on_reply, data, timeout_us) < 0) return nullptr;
    return Slot(slot);
}

Slot SessionBus::add_match(const std::string& rule, sd_bus_message_handler_t on_signal, void* data) const {
    sd_bus_slot* slot = nullptr;
    if (!*this || sd_bus_add_match_async(bus_, &slot, rule.c_str(), on_signal, ignore_install_result, data) < 0) {
        return nullptr;
    }
    return Slot(slot);
}

bool SessionBus::pump() {
    if (!*this) return false;
    const auto until = std::chrono::steady_clock::now() + k_pump_budget;
    backlog_ = false;
    for (int i = 1;; ++i) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            alive_ = false;
            return false;
        }
        if (r == 0) break;
        // The clock is read every few items only: most pumps run one or two.
        if (i % 16 == 0 && std::chrono::steady_clock::now() >= until) {
            backlog_ = true;
            break;
        }
    }
    // Processing also writes what is queued, as far as the socket takes it
    // without waiting; the rest goes out with a later pump.
    return true;
}

std::string sender_rule(const std::string& unique_name) {
    return unique_name.empty() ? std::string() : "sender='" + unique_name + "',";
}

NameOwner::NameOwner(SessionBus& bus, std::string well_known_name) : well_known_(std::move(well_known_name)) {
    if (!bus) return;
    // The match goes first: a change between it and the question below is
    // then both in the answer and in a signal queued before it, and applying
    // the queued signals later ends in the same state.
    match_ = bus.add_match(
        "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
        "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
            well_known_ + "'",
        on_owner_changed, this);
    owner_ = bus.owner_of(well_known_.c_str());
}

int NameOwner::on_owner_changed(sd_bus_message* message, void* data, sd_bus_error*) {
    auto* self = static_cast<NameOwner*>(data);
    // Only the bus itself speaks for names.
    if (!sent_by(message, "org.freedesktop.DBus")) return 0;
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0) return 0;
    if (self->well_known_ != name) return 0;
    self->owner_ = new_owner;
    return 0;
}

}  // namespace fok::dbus
