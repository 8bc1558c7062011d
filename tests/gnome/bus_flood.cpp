// fok-bus-flood <per_second> <seconds>: another program on the session bus
// that sends look-alikes of the news of Fokulator's GNOME Shell extension
// (PropertiesChanged on its object, a window with a title of the flood's
// own), as any program of the user's session could. The pace is kept from
// the start, so a bus that takes them slower for a while gets the ones owed
// as fast as it takes them. SIGTERM or SIGINT ends the flood early. At the
// end it says "sent <n> seconds <elapsed>": the look-alikes the bus has
// taken, and the time from the first until the bus had them all. Exit
// status 0 unless the bus refused the connection or a message.
#include <systemd/sd-bus.h>

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t g_stop = 0;

void on_stop(int) {
    g_stop = 1;
}

std::int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// False when interrupted by a signal: the caller looks at g_stop then.
bool sleep_until_ns(std::int64_t due) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(due / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(due % 1'000'000'000);
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == 0;
}

int send_look_alike(sd_bus* bus, const std::string& title) {
    sd_bus_message* signal = nullptr;
    int r = sd_bus_message_new_signal(bus, &signal, "/org/fokulator/FocusedWindow", "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged");
    if (r < 0) return r;
    r = sd_bus_message_append(signal, "sa{sv}as", "org.fokulator.FocusedWindow", 2, "HasWindow", "b", 1, "Title", "s",
                              title.c_str(), 0);
    if (r >= 0) r = sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
    return r;
}

// A round trip to the bus: all sent before has been taken when it returns.
int sync_with_bus(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "GetId", &error, nullptr, nullptr);
    sd_bus_error_free(&error);
    return r;
}

bool positive(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    long per_second = 0;
    long seconds = 0;
    if (argc != 3 || !positive(argv[1], per_second) || !positive(argv[2], seconds)) {
        std::fprintf(stderr, "usage: %s <per_second> <seconds>\n", argc > 0 ? argv[0] : "fok-bus-flood");
        return 2;
    }
    // No SA_RESTART: a stop cuts the pacing sleep short.
    struct sigaction stop_action {};
    stop_action.sa_handler = on_stop;
    sigemptyset(&stop_action.sa_mask);
    sigaction(SIGTERM, &stop_action, nullptr);
    sigaction(SIGINT, &stop_action, nullptr);

    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        std::fprintf(stderr, "fok-bus-flood: no session bus: %s\n", std::strerror(-r));
        return 1;
    }
    const std::int64_t start = now_ns();
    const std::int64_t end = start + seconds * 1'000'000'000;
    long sent = 0;
    int failure = 0;
    while (g_stop == 0 && now_ns() < end) {
        const std::int64_t due = start + sent * 1'000'000'000 / per_second;
        if (now_ns() < due) {
            sleep_until_ns(due);
            continue;
        }
        r = send_look_alike(bus, "Flut " + std::to_string(sent));
        if (r < 0) {
            failure = r;
            break;
        }
        ++sent;
        // Handed to the bus as it goes, not piled up in our own queue.
        if (sent % 100 == 0) sd_bus_flush(bus);
    }
    if (failure == 0) {
        r = sync_with_bus(bus);
        if (r < 0) failure = r;
    }
    const double elapsed = static_cast<double>(now_ns() - start) / 1e9;
    std::printf("sent %ld seconds %.3f\n", sent, elapsed);
    if (failure != 0) std::fprintf(stderr, "fok-bus-flood: the bus refused: %s\n", std::strerror(-failure));
    sd_bus_flush_close_unref(bus);
    return failure == 0 ? 0 : 1;
}
