// sd-bus underneath: sd_bus_process() runs one queued item per call, so a
// pump loops until it reports nothing left, with a bound so that a flood of
// signals cannot hold up a frame. Never sd_bus_flush(): it waits until the
// peer has taken everything.
#include "platform/dbus/session_bus.h"

#include <systemd/sd-bus.h>

namespace fok::dbus {
namespace {

constexpr int k_items_per_pump = 256;

}  // namespace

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

std::string SessionBus::unique_name() const {
    const char* name = nullptr;
    if (!*this || sd_bus_get_unique_name(bus_, &name) < 0 || name == nullptr) return {};
    return name;
}

std::string SessionBus::owner_of(const char* well_known_name) const {
    if (!*this) return {};
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    std::string owner;
    if (sd_bus_message_new_method_call(bus_, &request, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetNameOwner") >= 0 &&
        sd_bus_message_append(request, "s", well_known_name) >= 0 &&
        sd_bus_call(bus_, request, k_startup_timeout_us, nullptr, &reply) >= 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(reply, "s", &name) >= 0 && name != nullptr) owner = name;
    }
    sd_bus_message_unref(reply);
    sd_bus_message_unref(request);
    return owner;
}

bool SessionBus::pump() {
    if (!*this) return false;
    for (int i = 0; i < k_items_per_pump; ++i) {
        const int r = sd_bus_process(bus_, nullptr);
        if (r < 0) {
            alive_ = false;
            return false;
        }
        if (r == 0) break;
    }
    // Processing also writes what is queued, as far as the socket takes it
    // without waiting; the rest goes out with a later pump.
    return true;
}

}  // namespace fok::dbus
