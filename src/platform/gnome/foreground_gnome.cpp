// Foreground window title on GNOME Shell (Wayland), which tells no client
// about other clients' windows: Fokulator's shell extension
// (data/gnome-shell-extension) answers on the session bus instead. Every
// reading takes what has arrived since the one before and then, unless a
// question is still open, asks again, so that at most one call is ever in
// flight however slowly the shell answers. The extension also announces each
// change (PropertiesChanged), so that a new focus or title is seen at the next
// reading rather than one reading later; the questions keep the answer right
// when the extension comes and goes. Only the owner of org.gnome.Shell is
// believed. While the extension does not answer (not installed, disabled,
// turned off with the screen lock) the answer is none, and a reading or two
// after it is enabled the titles are back. Title rules as on X11.
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/dbus/session_bus.h"
#include "platform/gnome/shell_owner.h"
#include "platform/linux/linux_backends.h"
#include "utils/utf.h"

namespace fok::gnome {
namespace {

constexpr char k_path[] = "/org/fokulator/FocusedWindow";
constexpr char k_interface[] = "org.fokulator.FocusedWindow";
// A shell that has not answered by then is asked again; until it answers, the
// last title stays.
constexpr std::uint64_t k_reply_timeout_us = 5'000'000;

int ignore_install_result(sd_bus_message*, void*, sd_bus_error*) { return 0; }

std::optional<std::string> as_title(const std::optional<std::string>& utf8) {
    if (!utf8) return std::nullopt;
    std::optional<std::string> capped = cap_utf8_as_utf16(*utf8);
    if (!capped || capped->empty()) return std::nullopt;
    return capped;
}

Message get_title_call(sd_bus* bus, const std::string& owner) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, owner.c_str(), k_path, k_interface, "GetTitle") < 0) return nullptr;
    return Message(call);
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
    GnomeForegroundProbe() : owner_(bus_) {
        if (!bus_ || owner_.name().empty()) return;
        // No sender in the rule: the owner may change. Checked on arrival.
        const std::string rule = std::string("type='signal',path='") + k_path +
                                 "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='" +
                                 k_interface + "'";
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_match_async(bus_.get(), &slot, rule.c_str(), on_changed, ignore_install_result, this) >= 0) {
            changes_.reset(slot);
        }
        answering_ = owner_.name();
        // The first reading is right at once when the extension answers.
        Message call = get_title_call(bus_.get(), answering_);
        sd_bus_message* reply = nullptr;
        if (call && sd_bus_call(bus_.get(), call.get(), dbus::k_startup_timeout_us, nullptr, &reply) >= 0) {
            const Message owned(reply);
            if (owner_.sent(reply)) take(read_answer(reply));
        }
    }

    bool usable() const { return bus_ && !owner_.name().empty(); }

    std::optional<std::string> foreground_window_title() override {
        if (!bus_.pump()) {
            pending_.reset();
            title_.reset();
            return std::nullopt;
        }
        if (owner_.name() != answering_) {
            // Another shell, or none: nothing the old one said holds.
            pending_.reset();
            title_.reset();
            answering_ = owner_.name();
        }
        if (!pending_ && !answering_.empty()) ask();
        return as_title(title_);
    }

private:
    void ask() {
        Message call = get_title_call(bus_.get(), answering_);
        sd_bus_slot* slot = nullptr;
        if (call && sd_bus_call_async(bus_.get(), &slot, call.get(), on_reply, this, k_reply_timeout_us) >= 0) {
            pending_.reset(slot);
        }
    }

    void take(const std::optional<std::optional<std::string>>& answer) {
        title_ = answer ? *answer : std::nullopt;
    }

    static int on_reply(sd_bus_message* reply, void* data, sd_bus_error*) {
        auto* self = static_cast<GnomeForegroundProbe*>(data);
        // The call is over; sd-bus holds its own reference while this runs.
        self->pending_.reset();
        if (sd_bus_message_is_method_error(reply, nullptr)) {
            // The shell without the extension's object, or no answer at all.
            if (self->owner_.sent(reply) || from_bus_itself(reply)) self->title_.reset();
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
    ShellOwner owner_;
    // The owner whose answers title_ holds and whom the questions go to.
    std::string answering_;
    // Raw as sent; none when no window has the focus or nothing is known.
    std::optional<std::string> title_;
    // Released before the bus: they hold callbacks into this object.
    Slot changes_;
    Slot pending_;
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
    if (owner.empty()) return false;
    Message call = get_title_call(bus.get(), owner);
    sd_bus_message* reply = nullptr;
    if (!call || sd_bus_call(bus.get(), call.get(), dbus::k_startup_timeout_us, nullptr, &reply) < 0) return false;
    const Message owned(reply);
    const char* sender = sd_bus_message_get_sender(reply);
    return sender != nullptr && owner == sender && read_answer(reply).has_value();
}

}  // namespace fok::gnome
