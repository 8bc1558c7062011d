// What GNOME Shell makes of Fokulator's extension, asked once at start so
// that the user is told what stands between them and the titles: the shell's
// own word (org.gnome.Shell.Extensions.GetExtensionInfo) and, where the shell
// knows none, whether one is on disk where GNOME Shell looks for it.
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbus/session_bus.h"
#include "platform/linux/linux_backends.h"

namespace fok::gnome {
namespace {

// GNOME Shell's ExtensionState numbers, the same from 43 to 48.
constexpr int k_state_enabled = 1;
constexpr int k_state_error = 3;
constexpr int k_state_out_of_date = 4;
constexpr int k_state_uninstalled = 99;

// The "state" of the shell's answer; none when the shell knows no such
// extension (an empty answer) or did not answer.
std::optional<double> state_in(sd_bus_message* reply) {
    if (sd_bus_message_enter_container(reply, 'a', "{sv}") <= 0) return std::nullopt;
    std::optional<double> state;
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(reply, "s", &key) < 0) return std::nullopt;
        if (std::strcmp(key, "state") == 0) {
            double value = 0;
            if (sd_bus_message_read(reply, "v", "d", &value) < 0) return std::nullopt;
            state = value;
        } else if (sd_bus_message_skip(reply, "v") < 0) {
            return std::nullopt;
        }
        if (sd_bus_message_exit_container(reply) < 0) return std::nullopt;
    }
    return state;
}

// The folders GNOME Shell takes extensions from: the user's data folder
// first, then the system's.
std::vector<std::filesystem::path> extension_folders(std::string_view uuid) {
    std::vector<std::filesystem::path> folders;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home != nullptr && *data_home != '\0') {
        folders.emplace_back(data_home);
    } else if (home != nullptr && *home != '\0') {
        folders.emplace_back(std::filesystem::path(home) / ".local/share");
    }
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = data_dirs != nullptr && *data_dirs != '\0' ? data_dirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty()) folders.emplace_back(std::string(dir));
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    for (auto& f : folders) f = f / "gnome-shell/extensions" / std::string(uuid);
    return folders;
}

bool on_disk(std::string_view uuid) {
    std::error_code error;
    for (const auto& folder : extension_folders(uuid)) {
        if (std::filesystem::is_regular_file(folder / "metadata.json", error)) return true;
    }
    return false;
}

}  // namespace

GnomeExtension extension_state() {
    return extension_answers() ? GnomeExtension::answering : shell_view_of_extension(k_gnome_extension_uuid);
}

GnomeExtension shell_view_of_extension(std::string_view uuid_view) {
    const dbus::SessionBus bus;
    const std::string owner = bus ? bus.owner_of(k_shell_name) : std::string();
    if (owner.empty()) return GnomeExtension::off;
    const dbus::Message call =
        bus.method_call(owner, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo");
    const std::string uuid(uuid_view);
    if (!call || sd_bus_message_append(call.get(), "s", uuid.c_str()) < 0) return GnomeExtension::off;
    const dbus::Message reply = bus.call_and_wait(call);
    // A shell that will not say: the advice that fits the usual case.
    if (!reply || !dbus::sent_by(reply.get(), owner)) return GnomeExtension::off;
    const std::optional<double> state = state_in(reply.get());
    if (!state || static_cast<int>(*state) == k_state_uninstalled) {
        return on_disk(uuid) ? GnomeExtension::installed_after_login : GnomeExtension::not_installed;
    }
    switch (static_cast<int>(*state)) {
        case k_state_error:
            return GnomeExtension::error;
        case k_state_out_of_date:
            return GnomeExtension::out_of_date;
        // Enabled, yet it did not answer: something in it is broken.
        case k_state_enabled:
            return GnomeExtension::error;
        default:
            return GnomeExtension::off;
    }
}

}  // namespace fok::gnome
