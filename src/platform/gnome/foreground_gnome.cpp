// Foreground window title on GNOME Shell (Wayland), which tells no client
// about other clients' windows: Fokulator's shell extension
// (data/gnome-shell-extension) answers on the session bus instead. The
// extension announces every change of the focused window or its title
// (PropertiesChanged), including its own end when it is turned off; the probe
// keeps the last news and wakes the frame loop with it, so a poll costs the
// shell nothing. The shell is asked only when the probe starts and when
// another shell takes over the bus name (a restart on X11), and again when a
// question went unanswered. Only the owner of org.gnome.Shell is believed,
// and the bus is asked to pass on only its signals: a peer flooding
// look-alikes costs the bus, not our queue. While the extension does not answer (not
// installed, disabled, turned off with the screen lock) the answer is none;
// when it is enabled it announces the window in front, and the titles are
// back. Title rules as on X11.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/linux/linux_backends.h"
#include "platform/posix/fd_wake.h"
#include "utils/utf.h"

namespace fok::gnome {
namespace {

using dbus::Message;
using dbus::Slot;

constexpr char k_path[] = "/org/fokulator/FocusedWindow";
constexpr char k_interface[] = "org.fokulator.FocusedWindow";
// A new shell that has not answered by then stays unknown until its
// extension announces something.
constexpr std::uint64_t k_reply_timeout_us = 5'000'000;

Message get_title_call(const dbus::SessionBus& bus, const std::string& owner) {
    return bus.method_call(owner, k_path, k_interface, "GetTitle");
}

// The extension's answer: the title when a window has the focus (possibly
// empty), none when none has; nothing when `reply` is no such answer.
std::optional<std::optional<std::string>> read_answer(sd_bus_message* reply) {
    int has_window = 0;
    const char* title = nullptr;
    if (sd_bus_message_read(reply, "bs", &has_window, &title) < 0) return std::nullopt;
    if (!has_window) return std::optional<std::string>();
    return std::optional<std::string>(title);
}

class GnomeForegroundProbe final : public ForegroundProbe {
public:
    GnomeForegroundProbe() : owner_(bus_, k_shell_name) {
        if (!usable()) return;
        answering_ = owner_.name();
        listen_to(answering_);
        // Waited for, so the first reading is right at once. News queued
        // meanwhile is older than the answer and is taken after it in order,
        // which ends in the newest state again. No answer in time: asked
        // again without waiting at the first reading.
        const Message reply = bus_.call_and_wait(get_title_call(bus_, answering_));
        if (reply && owner_.sent(reply.get())) {
            take(read_answer(reply.get()));
        } else if (!reply) {
            ask_again_ = true;
        }
    }
    ~GnomeForegroundProbe() override { wake_.watch(-1, {}); }
    GnomeForegroundProbe(const GnomeForegroundProbe&) = delete;
    GnomeForegroundProbe& operator=(const GnomeForegroundProbe&) = delete;

    bool usable() const { return bus_ && !owner_.name().empty(); }

    std::optional<std::string> foreground_window_title() override { return wake_.answered(current()); }

    void wake_on_change(std::function<void()> wake) override { wake_.watch(bus_.fd(), std::move(wake)); }
    bool change_pending() override {
        const bool differs = wake_.differs(current());
        return differs || bus_.backlog();
    }

private:
    std::optional<std::string> current() {
        if (!bus_.pump()) {
            pending_.reset();
            title_.reset();
            return std::nullopt;
        }
        if (owner_.name() != answering_) {
            // Another shell, or none: nothing the old one said holds, and the
            // new one is asked once what it has.
            pending_.reset();
            title_.reset();
            answering_ = owner_.name();
            listen_to(answering_);
            ask_again_ = true;
        }
        if (ask_again_ && !pending_ && !answering_.empty()) {
            ask_again_ = false;
            pending_ = bus_.call_async(get_title_call(bus_, answering_), on_reply, this, k_reply_timeout_us);
        }
        return title_ ? title_from_utf8(*title_) : std::nullopt;
    }

    // The match names the shell's connection, so the bus drops look-alikes
    // from anyone else; a new shell needs a match of its own. Installed
    // before the question to the new shell, so no news falls between them.
    void listen_to(const std::string& owner) {
        changes_ = Slot();
        if (owner.empty()) return;
        changes_ = bus_.add_match(std::string("type='signal',") + dbus::sender_rule(owner) + "path='" + k_path +
                                      "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                                      "arg0='" +
                                      k_interface + "'",
                                  on_changed, this);
    }

    void take(const std::optional<std::optional<std::string>>& answer) { title_ = answer ? *answer : std::nullopt; }

    static int on_reply(sd_bus_message* reply, void* data, sd_bus_error*) {
        auto* self = static_cast<GnomeForegroundProbe*>(data);
        // The call is over; sd-bus holds its own reference while this runs.
        self->pending_.reset();
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            // The shell without the extension's object, or no answer at all.
            if (self->owner_.sent(reply) || dbus::from_bus_itself(reply)) self->title_.reset();
            // A question that went unanswered in time is asked again: the
            // shell was busy, and what it has now is still worth knowing.
            if (sd_bus_message_is_method_error(reply, SD_BUS_ERROR_NO_REPLY) ||
                sd_bus_message_is_method_error(reply, SD_BUS_ERROR_TIMEOUT)) {
                self->ask_again_ = true;
            }
            return 0;
        }
        if (self->owner_.sent(reply)) self->take(read_answer(reply));
        return 0;
    }

    static int on_changed(sd_bus_message* signal, void* data, sd_bus_error*) {
        auto* self = static_cast<GnomeForegroundProbe*>(data);
        if (!self->owner_.sent(signal)) return 0;
        const char* interface = nullptr;
        if (sd_bus_message_read(signal, "s", &interface) < 0 || std::strcmp(interface, k_interface) != 0) return 0;
        std::optional<bool> has_window;
        std::optional<std::string> title;
        if (sd_bus_message_enter_container(signal, 'a', "{sv}") <= 0) return 0;
        int r = 0;
        while ((r = sd_bus_message_enter_container(signal, 'e', "sv")) > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(signal, "s", &name) < 0) return 0;
            if (std::strcmp(name, "HasWindow") == 0) {
                int value = 0;
                if (sd_bus_message_read(signal, "v", "b", &value) < 0) return 0;
                has_window = value != 0;
            } else if (std::strcmp(name, "Title") == 0) {
                const char* value = nullptr;
                if (sd_bus_message_read(signal, "v", "s", &value) < 0) return 0;
                title = value;
            } else if (sd_bus_message_skip(signal, "v") < 0) {
                return 0;
            }
            if (sd_bus_message_exit_container(signal) < 0) return 0;
        }
        if (r < 0) return 0;
        // The extension sends both; one alone changes only its own part.
        if (!has_window.value_or(self->title_.has_value())) {
            self->title_.reset();
        } else {
            self->title_ = title ? std::move(*title) : self->title_.value_or(std::string());
        }
        return 0;
    }

    dbus::SessionBus bus_;
    dbus::NameOwner owner_;
    // The owner whose news title_ holds.
    std::string answering_;
    // Raw as sent; none when no window has the focus or nothing is known.
    std::optional<std::string> title_;
    // The shell is to be asked what it has at the next reading.
    bool ask_again_ = false;
    // Released before the bus: they hold callbacks into this object.
    Slot changes_;
    Slot pending_;
    AnswerWake wake_;
};

}  // namespace

std::unique_ptr<ForegroundProbe> make_foreground_probe() {
    auto probe = std::make_unique<GnomeForegroundProbe>();
    if (!probe->usable()) return nullptr;
    return probe;
}

bool extension_answers() {
    const dbus::SessionBus bus;
    if (!bus) return false;
    const std::string owner = bus.owner_of(k_shell_name);
    const Message reply = bus.call_and_wait(get_title_call(bus, owner));
    return reply && dbus::sent_by(reply.get(), owner) && read_answer(reply.get()).has_value();
}

}  // namespace fok::gnome
