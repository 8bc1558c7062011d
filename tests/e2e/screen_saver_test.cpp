// The real program leaves the screen saver to the desktop (scripts/with-xvfb):
// with nobody at the keyboard the X server's own saver comes on while the
// program runs, and on a session bus of the test's own, with a recording
// org.freedesktop.ScreenSaver service, nothing of the program asks to
// inhibit it.
#include "e2e/desktop.h"
#include "shell/frame_schedule.h"
#include "support/wait.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fok::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The saver's timeout the test sets, in the X server's whole seconds.
constexpr int k_saver_timeout_s = 5;
// How long past that timeout the saver may take to come on: the server
// checks about once a second.
constexpr auto k_saver_slack = 3s;
// A program frame comes at least this often; the saver must outlast two.
constexpr auto k_frame_gap = std::chrono::milliseconds(FrameSchedule::k_max_frame_gap_ms);

// The X server's saver settings for one test, put back afterwards: the
// display is shared with the other tests of the run.
class SaverSettings {
public:
    SaverSettings(Display* display, int timeout_s) : display_(display) {
        XGetScreenSaver(display_, &timeout_, &interval_, &blanking_, &exposures_);
        XSetScreenSaver(display_, timeout_s, 0, PreferBlanking, AllowExposures);
        XSync(display_, False);
    }
    ~SaverSettings() {
        XSetScreenSaver(display_, timeout_, interval_, blanking_, exposures_);
        XResetScreenSaver(display_);
        XSync(display_, False);
    }
    SaverSettings(const SaverSettings&) = delete;
    SaverSettings& operator=(const SaverSettings&) = delete;

private:
    Display* display_;
    int timeout_ = 0;
    int interval_ = 0;
    int blanking_ = 0;
    int exposures_ = 0;
};

int saver_state(Display* display) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    int state = -1;
    if (info != nullptr && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0) state = info->state;
    XFree(info);
    return state;
}

bool running(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d != nullptr) XCloseDisplay(d);
    }
};

TEST(ScreenSaver, ComesOnWhileTheProgramRunsAndNobodyIsAtTheKeyboard) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    ASSERT_TRUE(display) << "needs an X server: run under scripts/with-xvfb";
    int event_base = 0;
    int error_base = 0;
    ASSERT_TRUE(XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) << "no MIT-SCREEN-SAVER";
    const SaverSettings settings(display.get(), k_saver_timeout_s);

    TempDir dir;
    ProgramProcess program(program_path(), dir.path());
    ASSERT_FALSE(wait_for_window_of(program.pid(), "^Fokulator$").empty()) << program.stderr_text();
    std::this_thread::sleep_for(k_frame_gap);

    // From here on nobody touches anything.
    XResetScreenSaver(display.get());
    XSync(display.get(), False);
    ASSERT_EQ(saver_state(display.get()), ScreenSaverOff);
    const auto idle_since = Clock::now();
    const bool came_on = test::wait_until([&] { return saver_state(display.get()) == ScreenSaverOn; },
                                          std::chrono::seconds(k_saver_timeout_s) + k_saver_slack);
    const double after_s = std::chrono::duration<double>(Clock::now() - idle_since).count();
    ASSERT_TRUE(came_on) << "the saver stayed off for " << after_s << " s with a timeout of " << k_saver_timeout_s
                         << " s (state " << saver_state(display.get()) << ")";
    std::printf("screen saver on after %.1f s of a %d s timeout, the program running\n", after_s, k_saver_timeout_s);
    EXPECT_GE(after_s, k_saver_timeout_s - 1.0);
    ASSERT_TRUE(running(program.pid())) << "the program ended before the saver came on";

    // The program's own frames do not wake the screen.
    std::this_thread::sleep_for(2 * k_frame_gap);
    EXPECT_EQ(saver_state(display.get()), ScreenSaverOn);
    EXPECT_TRUE(running(program.pid()));

    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait_exit(20s), std::optional<int>(0));
}

// --- A session bus of the test's own ----------------------------------------

// dbus-daemon --session on a socket in a folder of the test's own, ended by
// its PID.
class PrivateSessionBus {
public:
    PrivateSessionBus() {
        int out[2];
        if (::pipe(out) != 0) return;
        const std::string listen = "unix:path=" + (dir_.path() / "bus").string();
        std::vector<std::string> args = {"dbus-daemon", "--session",           "--nofork",
                                         "--nopidfile", "--address=" + listen, "--print-address=1"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            // Its complaints about limits a container sets are not the test's.
            const int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0) ::dup2(null_fd, 2);
            ::close(out[0]);
            ::close(out[1]);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The daemon prints its address once it listens.
        std::string line;
        char c = 0;
        while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        address_ = line;
    }
    ~PrivateSessionBus() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
};

sd_bus* connect_to(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

// org.freedesktop.ScreenSaver as a desktop offers it, answering every call
// (an unanswered Inhibit would hold up SDL's start) and recording each one
// by its member and sender, on a thread of its own.
class RecordingScreenSaver {
public:
    struct Call {
        std::string member;
        std::string sender;
    };

    explicit RecordingScreenSaver(const std::string& address) : bus_(connect_to(address)) {
        if (bus_ == nullptr) return;
        if (sd_bus_add_filter(bus_, nullptr, record, this) < 0) return;
        for (const char* path : {"/org/freedesktop/ScreenSaver", "/ScreenSaver"}) {
            if (sd_bus_add_object_vtable(bus_, nullptr, path, k_interface, k_vtable, this) < 0) return;
        }
        if (sd_bus_request_name(bus_, k_interface, 0) < 0) return;
        ready_ = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 50'000);
            }
        });
    }
    ~RecordingScreenSaver() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
    }
    RecordingScreenSaver(const RecordingScreenSaver&) = delete;
    RecordingScreenSaver& operator=(const RecordingScreenSaver&) = delete;

    bool ready() const { return ready_; }
    std::vector<Call> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    static constexpr const char* k_interface = "org.freedesktop.ScreenSaver";

    static int reply_cookie(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "u", 7u); }
    static int reply_empty(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
    static int reply_false(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }
    static constexpr sd_bus_vtable k_vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "u", reply_cookie, 0),
        SD_BUS_METHOD("UnInhibit", "u", "", reply_empty, 0),
        SD_BUS_METHOD("SimulateUserActivity", "", "", reply_empty, 0),
        SD_BUS_METHOD("GetActive", "", "b", reply_false, 0),
        SD_BUS_VTABLE_END,
    };

    static int record(sd_bus_message* m, void* self_ptr, sd_bus_error*) {
        auto* self = static_cast<RecordingScreenSaver*>(self_ptr);
        const char* interface = sd_bus_message_get_interface(m);
        if (sd_bus_message_is_method_call(m, nullptr, nullptr) > 0 && interface != nullptr &&
            std::strcmp(interface, k_interface) == 0) {
            const char* member = sd_bus_message_get_member(m);
            const char* sender = sd_bus_message_get_sender(m);
            const std::lock_guard lock(self->mutex_);
            self->calls_.push_back({member != nullptr ? member : "", sender != nullptr ? sender : ""});
        }
        return 0;  // the vtable answers it
    }

    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// The process behind every client connection on the bus at this moment.
std::vector<pid_t> connection_pids(const std::string& address) {
    std::vector<pid_t> out;
    sd_bus* bus = connect_to(address);
    if (bus == nullptr) return out;
    sd_bus_message* reply = nullptr;
    char** names = nullptr;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                           nullptr, &reply, "") >= 0 &&
        sd_bus_message_read_strv(reply, &names) >= 0 && names != nullptr) {
        for (char** name = names; *name != nullptr; ++name) {
            sd_bus_message* answer = nullptr;
            std::uint32_t pid = 0;
            if ((*name)[0] == ':' &&
                sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetConnectionUnixProcessID", nullptr, &answer, "s", *name) >= 0 &&
                sd_bus_message_read(answer, "u", &pid) >= 0) {
                out.push_back(static_cast<pid_t>(pid));
            }
            sd_bus_message_unref(answer);
            std::free(*name);
        }
        std::free(names);
    }
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return out;
}

// A call from a client of the test's own, as a video player would make it.
bool inhibit_as_a_player(const std::string& address) {
    sd_bus* bus = connect_to(address);
    if (bus == nullptr) return false;
    sd_bus_message* reply = nullptr;
    const bool answered =
        sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "Inhibit", nullptr, &reply, "ss", "Testspieler", "Film") >= 0;
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return answered;
}

std::string describe(const std::vector<RecordingScreenSaver::Call>& calls) {
    std::string out;
    for (const auto& c : calls) out += c.member + " from " + c.sender + "; ";
    return out;
}

TEST(ScreenSaver, TheProgramNeverAsksTheSessionToInhibitIt) {
    const PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    const RecordingScreenSaver saver(bus.address());
    ASSERT_TRUE(saver.ready()) << "the recording service did not take its name";

    // The recorder sees what a player asks for.
    ASSERT_TRUE(inhibit_as_a_player(bus.address()));
    ASSERT_EQ(saver.calls().size(), 1u) << describe(saver.calls());
    EXPECT_EQ(saver.calls()[0].member, "Inhibit");

    TempDir dir;
    std::optional<ProgramProcess> program;
    {
        const ScopedEnv session_bus("DBUS_SESSION_BUS_ADDRESS", bus.address());
        program.emplace(program_path(), dir.path());
    }
    ASSERT_FALSE(wait_for_window_of(program->pid(), "^Fokulator$").empty()) << program->stderr_text();
    // SDL would have asked while bringing its video up, before the window.
    std::this_thread::sleep_for(2 * k_frame_gap);
    const std::vector<pid_t> clients = connection_pids(bus.address());
    EXPECT_NE(std::find(clients.begin(), clients.end(), program->pid()), clients.end())
        << "the program is not on the test's bus, so the test saw nothing of it";

    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait_exit(20s), std::optional<int>(0));
    // Only the player's call: no Inhibit at the start, nothing at the end.
    EXPECT_EQ(saver.calls().size(), 1u) << describe(saver.calls());
}

}  // namespace
}  // namespace fok::e2e
