// The installed program on a real KWin (headless, from scripts/with-kwin
// started as Plasma starts it, with XWayland): its own window is an XWayland
// client as on a user's Plasma, the check box is ticked by a click, native
// Wayland windows are brought to the front by KWin scripts with a nudge of
// the pointer through KWin's fake input as the user's part, a stretch
// without input past the limit pauses the count until input comes again,
// and the report written at SIGTERM holds each window's time.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/program_day.h"
#include "kwin_test_support.h"
#include "utils/utf.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using e2e::fs::path;

// Pointer input through org_kde_kwin_fake_input (kde_fake_input). KWin hands
// that interface only to clients of its own user, so a root test runs the
// helper as the user scripts/with-kwin names.
int fake_input(const std::vector<std::string>& args) {
    std::vector<std::string> command;
    const char* user = std::getenv("FOK_KWIN_USER");
    if (::geteuid() == 0 && user != nullptr && *user != '\0' && std::string(user) != "root") {
        command = {"setpriv", std::string("--reuid=") + user, std::string("--regid=") + user, "--init-groups", "--"};
    }
    command.push_back(FOK_FAKE_INPUT);
    command.insert(command.end(), args.begin(), args.end());
    return test::run(command);
}

// Brings the window with this caption to the front as a click on it would,
// through a KWin script of the test's own, in the names of Plasma 5 or 6.
// The caption goes into the script as \u escapes, so any title can be named.
// Scripts stay loaded until the end (KWin runs them after the call returns).
class Activation {
public:
    explicit Activation(sd_bus* bus) : bus_(bus) {}
    ~Activation() {
        for (const std::string& name : names_) {
            sd_bus_call_method(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", nullptr,
                               nullptr, "s", name.c_str());
        }
        for (const std::string& file : files_) std::remove(file.c_str());
    }
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;

    bool activate(const std::string& caption) {
        const auto units = utf8_to_utf16(caption);
        if (!units) return false;
        std::string quoted;
        for (const char16_t u : *units) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
            quoted += escape;
        }
        const std::string name = "fokulator-e2e-activate-" + std::to_string(names_.size());
        const std::string file = ::testing::TempDir() + name + ".js";
        std::ofstream(file) << "var plasma6 = typeof workspace.windowList === 'function';\n"
                               "var windows = plasma6 ? workspace.windowList() : workspace.clientList();\n"
                               "for (var i = 0; i < windows.length; ++i) {\n"
                               "    if (windows[i].caption !== \""
                            << quoted
                            << "\") continue;\n"
                               "    if (plasma6) workspace.activeWindow = windows[i];\n"
                               "    else workspace.activeClient = windows[i];\n"
                               "}\n";
        files_.push_back(file);
        sd_bus_message* reply = nullptr;
        std::int32_t id = -1;
        if (sd_bus_call_method(bus_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript", nullptr,
                               &reply, "ss", file.c_str(), name.c_str()) >= 0) {
            if (sd_bus_message_read(reply, "i", &id) < 0) id = -1;
        }
        sd_bus_message_unref(reply);
        if (id < 0) return false;
        names_.push_back(name);
        // KWin 5.27 puts the script on the bus as /<id>, Plasma 6 as
        // /Scripting/Script<id>.
        for (const std::string& object : {"/" + std::to_string(id), "/Scripting/Script" + std::to_string(id)}) {
            if (sd_bus_call_method(bus_, "org.kde.KWin", object.c_str(), "org.kde.kwin.Script", "run", nullptr, nullptr,
                                   "") >= 0) {
                return true;
            }
        }
        return false;
    }

private:
    sd_bus* bus_;
    std::vector<std::string> names_;
    std::vector<std::string> files_;
};

TEST(ProgramOnKde, CountsNativeWindowsPausesWhileIdleAndWritesTheExitReport) {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "no KWin; run under scripts/with-kwin";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no XWayland; run with FOK_KWIN_XWAYLAND=1";
    const path program = e2e::installed_program_path();
    ASSERT_TRUE(!program.empty() && e2e::fs::exists(program)) << "no installed program: " << program;
    test::SessionBus bus;
    ASSERT_TRUE(bus);
    ASSERT_EQ(fake_input({"1", "0"}), 0) << "no fake input; run with FOK_KWIN_FAKE_INPUT=1";

    Activation activation(bus.get());
    e2e::DesktopHands hands;
    // A new window takes the front once KWin has mapped it; nothing here
    // tells when, so its time is reckoned from the start.
    hands.open = [](const std::string& title) {
        const auto since = e2e::SteadyClock::now();
        auto window = std::make_shared<test::Child>(test::window(title));
        std::this_thread::sleep_for(1500ms);
        return e2e::DesktopHands::Opened{window, since};
    };
    // A user's click brings the window to the front and is input: the idle
    // time starts again with each switch.
    hands.switch_to = [&](const std::string& title) -> ::testing::AssertionResult {
        if (!activation.activate(title)) return ::testing::AssertionFailure() << "KWin did not activate " << title;
        if (fake_input({"2", "0"}) != 0) return ::testing::AssertionFailure() << "no fake input";
        return ::testing::AssertionSuccess();
    };
    hands.nudge = [] { return fake_input({"5", "0"}) == 0; };
    e2e::live_a_day_with_a_pause(program, hands);
}

}  // namespace
}  // namespace fok
