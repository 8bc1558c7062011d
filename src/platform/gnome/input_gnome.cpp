// Global input on GNOME Shell (Wayland), where no client may see another's
// input: Mutter's idle monitor tells how long ago the last input came
// (GetIdletime, asked of the owner of org.gnome.Shell only). A reading takes
// the answer to the question an earlier one asked and asks again, never
// waiting and with one question in flight at most. From the answers the
// reader keeps the moment of the last input; the user counts as active while
// that is less than 1 s ago, the timeout of the idle notification on wlroots,
// and at the first reading that learns of an input later than all it knew,
// so that an input between two readings far apart still counts once. While
// active, every reading differs from the one before; while idle, readings
// stay equal. No position, buttons or keys are known (0, 0, none, empty list).
//
// The error against X11: an input is learned one question later, so a reading
// after a pause moves one reading later than on X11; activity is counted
// until 1 s after the last input or that one reading later, whichever is
// later, so a pause comes at most about 1 s after it would on X11. A held key
// does not reset Mutter's idle time; it pauses as it does on X11, where
// auto-repeat does not count either. Unlike the wlroots notification, an idle
// inhibitor (a playing video) does not hold idle off: Mutter's idle time
// counts input alone.
#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/gnome/shell_owner.h"
#include "platform/linux/linux_backends.h"

namespace fok::gnome {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char k_path[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char k_interface[] = "org.gnome.Mutter.IdleMonitor";
constexpr auto k_idle_timeout = 1000ms;
// An answer is reckoned from when its question left; the shell measures a
// little later, by how long it took to get to the call. A last input that
// moves on by less than this may be that delay shrinking, not a new input.
constexpr auto k_answer_delay_slack = 250ms;
// Readings come with every frame, up to 60 a second while Fokulator's own
// window is busy; the shell need not be asked that often.
constexpr auto k_question_gap = 100ms;
constexpr std::uint64_t k_reply_timeout_us = 5'000'000;

Message idletime_call(sd_bus* bus, const std::string& owner) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, owner.c_str(), k_path, k_interface, "GetIdletime") < 0) {
        return nullptr;
    }
    return Message(call);
}

class GnomeInputReader final : public InputReader {
public:
    GnomeInputReader() : owner_(bus_) {
        if (!bus_ || owner_.name().empty()) return;
        // The first answer is waited for: it says whether the idle monitor
        // is there at all, and the first reading is right with it.
        Message call = idletime_call(bus_.get(), owner_.name());
        sd_bus_message* reply = nullptr;
        asked_at_ = Clock::now();
        if (!call || sd_bus_call(bus_.get(), call.get(), dbus::k_startup_timeout_us, nullptr, &reply) < 0) return;
        const Message owned(reply);
        if (!owner_.sent(reply) || !take(reply)) return;
        counted_input_ = last_input_;
        usable_ = true;
    }

    bool usable() const { return usable_; }

    MouseState read_mouse() override {
        // Without the shell nothing is learned: after the last input known,
        // readings settle and stay equal, as on X11 without a display.
        if (bus_.pump()) {
            const Clock::time_point now = Clock::now();
            if (now - last_input_ < k_idle_timeout || last_input_ - counted_input_ > k_answer_delay_slack) ++serial_;
            counted_input_ = last_input_;
            if (!pending_ && now - asked_at_ >= k_question_gap && !owner_.name().empty()) ask(now);
        }
        MouseState state;
        state.event_serial = serial_;
        return state;
    }

    KeyList read_keys() override { return {}; }

private:
    void ask(Clock::time_point now) {
        Message call = idletime_call(bus_.get(), owner_.name());
        sd_bus_slot* slot = nullptr;
        asked_at_ = now;
        if (call && sd_bus_call_async(bus_.get(), &slot, call.get(), on_reply, this, k_reply_timeout_us) >= 0) {
            pending_.reset(slot);
        }
    }

    // Never moves the last input back: answers that took the shell longer
    // only look older.
    bool take(sd_bus_message* reply) {
        std::uint64_t idle_ms = 0;
        if (sd_bus_message_read(reply, "t", &idle_ms) < 0) return false;
        // Mutter's idle time cannot exceed the time since boot; the bound
        // keeps a nonsense answer from overflowing the subtraction.
        const auto idle = std::chrono::milliseconds(std::min<std::uint64_t>(idle_ms, 1ULL << 40));
        last_input_ = std::max(last_input_, asked_at_ - idle);
        return true;
    }

    static int on_reply(sd_bus_message* reply, void* data, sd_bus_error*) {
        auto* self = static_cast<GnomeInputReader*>(data);
        self->pending_.reset();
        if (!sd_bus_message_is_method_error(reply, nullptr) && self->owner_.sent(reply)) self->take(reply);
        return 0;
    }

    dbus::SessionBus bus_;
    ShellOwner owner_;
    bool usable_ = false;
    Clock::time_point asked_at_{};
    // The last input as far as the answers tell, and as far as the reading
    // before this one knew.
    Clock::time_point last_input_{};
    Clock::time_point counted_input_{};
    std::uint64_t serial_ = 0;
    // Released before the bus: it holds a callback into this object.
    Slot pending_;
};

}  // namespace

std::unique_ptr<InputReader> make_input_reader() {
    auto reader = std::make_unique<GnomeInputReader>();
    if (!reader->usable()) return nullptr;
    return reader;
}

}  // namespace fok::gnome
