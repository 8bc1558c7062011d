// Global input on GNOME Shell (Wayland), where no client may see another's
// input: Mutter's idle monitor (on the owner of org.gnome.Shell only) says
// when the user has been idle for 1 s, the timeout of the idle notification
// on wlroots (an idle watch, which fires each time the idle time passes it),
// and when input comes after that (a user-active watch, which fires once and
// is set again at the next idle). So the shell sends two signals per stretch
// of activity and is never asked while the user works or rests. The user
// counts as active from an input until the idle watch fires, and an input
// between two readings far apart still counts at the next reading. While
// active, every reading differs from the one before; while idle, readings
// stay equal. No position, buttons or keys are known (0, 0, none, empty list).
//
// The error against X11: an input is learned when the shell's signal arrives,
// and activity is counted until 1 s after the last input, so a pause comes at
// most about 1 s after it would on X11. A held key does not reset Mutter's
// idle time; it pauses as it does on X11, where auto-repeat does not count
// either. Unlike the wlroots notification, an idle inhibitor (a playing
// video) does not hold idle off: Mutter's idle time counts input alone.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/linux/linux_backends.h"

namespace fok::gnome {
namespace {

using dbus::Message;
using dbus::Slot;

constexpr char k_path[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char k_interface[] = "org.gnome.Mutter.IdleMonitor";
constexpr std::uint64_t k_idle_after_ms = 1000;
constexpr std::uint64_t k_reply_timeout_us = 5'000'000;

class GnomeInputReader final : public InputReader {
public:
    GnomeInputReader() : owner_(bus_, k_shell_name) {
        if (!bus_ || owner_.name().empty()) return;
        watching_ = owner_.name();
        listen_to(watching_);
        // Waited for: the idle watch says whether there is an idle monitor at
        // all, and the idle time makes the first reading right. Should the
        // user be idle already, the new idle watch fires at once, which
        // changes nothing.
        const Message watch = bus_.call_and_wait(idle_watch_call());
        std::uint32_t id = 0;
        if (!watch || !owner_.sent(watch.get()) || sd_bus_message_read(watch.get(), "u", &id) < 0 || id == 0) return;
        idle_watch_ = id;
        const Message idle = bus_.call_and_wait(method("GetIdletime"));
        std::uint64_t idle_ms = 0;
        if (!idle || !owner_.sent(idle.get()) || sd_bus_message_read(idle.get(), "t", &idle_ms) < 0) return;
        active_ = idle_ms < k_idle_after_ms;
        if (!active_) arm();
        usable_ = true;
    }

    bool usable() const { return usable_; }

    MouseState read_mouse() override {
        // Without the shell nothing is learned: readings settle and stay
        // equal, as on X11 without a display.
        if (!bus_.pump()) {
            active_ = false;
        } else if (owner_.name() != watching_) {
            watch_anew();
        }
        if (active_ || inputs_ != counted_inputs_) ++serial_;
        counted_inputs_ = inputs_;
        MouseState state;
        state.event_serial = serial_;
        return state;
    }

    KeyList read_keys() override { return {}; }

private:
    Message method(const char* member) const { return bus_.method_call(watching_, k_path, k_interface, member); }

    Message idle_watch_call() const {
        Message call = method("AddIdleWatch");
        if (call && sd_bus_message_append(call.get(), "t", k_idle_after_ms) < 0) return nullptr;
        return call;
    }

    // Only the shell's own WatchFired reach us: the bus drops look-alikes
    // from anyone else, however many.
    void listen_to(const std::string& owner) {
        fired_ = Slot();
        if (owner.empty()) return;
        fired_ = bus_.add_match(std::string("type='signal',") + dbus::sender_rule(owner) + "path='" + k_path +
                                    "',interface='" + k_interface + "',member='WatchFired'",
                                on_fired, this);
    }

    // The watches belong to the shell that made them: a new shell (a restart
    // on X11) gets new ones, and until it answers the user counts as idle.
    void watch_anew() {
        idle_watch_ = 0;
        active_watch_ = 0;
        adding_idle_.reset();
        adding_active_.reset();
        checking_.reset();
        active_ = false;
        watching_ = owner_.name();
        listen_to(watching_);
        if (watching_.empty()) return;
        adding_idle_ = bus_.call_async(idle_watch_call(), on_idle_watch_added, this, k_reply_timeout_us);
        arm();
    }

    // After the idle watch fired: the next input is to be heard. An input
    // that comes before the shell has set the watch would go unheard, so the
    // idle time is asked right behind it; the shell answers in order.
    void arm() {
        if (active_watch_ != 0 || adding_active_) return;
        adding_active_ = bus_.call_async(method("AddUserActiveWatch"), on_active_watch_added, this, k_reply_timeout_us);
        checking_ = bus_.call_async(method("GetIdletime"), on_checked, this, k_reply_timeout_us);
    }

    void input_came() {
        active_ = true;
        ++inputs_;
    }

    static GnomeInputReader& self(void* data) { return *static_cast<GnomeInputReader*>(data); }

    // The id of a new watch, or 0 when `reply` is none from the shell.
    std::uint32_t watch_id(sd_bus_message* reply) const {
        std::uint32_t id = 0;
        if (sd_bus_message_is_method_error(reply, nullptr) || !owner_.sent(reply) ||
            sd_bus_message_read(reply, "u", &id) < 0) {
            return 0;
        }
        return id;
    }

    static int on_idle_watch_added(sd_bus_message* reply, void* data, sd_bus_error*) {
        GnomeInputReader& r = self(data);
        r.adding_idle_.reset();
        r.idle_watch_ = r.watch_id(reply);
        return 0;
    }

    static int on_active_watch_added(sd_bus_message* reply, void* data, sd_bus_error*) {
        GnomeInputReader& r = self(data);
        r.adding_active_.reset();
        r.active_watch_ = r.watch_id(reply);
        return 0;
    }

    static int on_checked(sd_bus_message* reply, void* data, sd_bus_error*) {
        GnomeInputReader& r = self(data);
        r.checking_.reset();
        std::uint64_t idle_ms = 0;
        if (sd_bus_message_is_method_error(reply, nullptr) || !r.owner_.sent(reply) ||
            sd_bus_message_read(reply, "t", &idle_ms) < 0) {
            return 0;
        }
        // Less than the idle watch's time: an input came after it fired.
        if (idle_ms < k_idle_after_ms && !r.active_) r.input_came();
        return 0;
    }

    static int on_fired(sd_bus_message* signal, void* data, sd_bus_error*) {
        GnomeInputReader& r = self(data);
        std::uint32_t id = 0;
        if (!r.owner_.sent(signal) || sd_bus_message_read(signal, "u", &id) < 0 || id == 0) return 0;
        if (id == r.active_watch_) {
            r.active_watch_ = 0;
            r.input_came();
        } else if (id == r.idle_watch_ && r.active_) {
            r.active_ = false;
            r.arm();
        }
        return 0;
    }

    dbus::SessionBus bus_;
    dbus::NameOwner owner_;
    bool usable_ = false;
    // The shell whose watches these are.
    std::string watching_;
    std::uint32_t idle_watch_ = 0;
    std::uint32_t active_watch_ = 0;
    bool active_ = false;
    // Inputs heard, and as many as the reading before this one knew.
    std::uint64_t inputs_ = 0;
    std::uint64_t counted_inputs_ = 0;
    std::uint64_t serial_ = 0;
    // Released before the bus: they hold callbacks into this object.
    Slot fired_;
    Slot adding_idle_;
    Slot adding_active_;
    Slot checking_;
};

}  // namespace

std::unique_ptr<InputReader> make_input_reader() {
    auto reader = std::make_unique<GnomeInputReader>();
    if (!reader->usable()) return nullptr;
    return reader;
}

}  // namespace fok::gnome
