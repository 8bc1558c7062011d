// fok-wayland-flood: a hostile native Wayland client, for checking how the
// foreign-toplevel reader copes when another client makes the compositor
// send it a torrent of events.
//   fok-wayland-flood titles <bytes> <per_second> <seconds>
//     one mapped toplevel whose title changes <per_second> times a second,
//     every title a different one of exactly <bytes> ASCII bytes
//   fok-wayland-flood churn <count> <seconds>
//     <count> toplevels made, mapped and destroyed again over <seconds>
// Prints one summary line on stdout and exits 0; a lost connection is a
// message on stderr and exit status 1.
// sway 1.7 lays out and renders every new title into title bar textures as
// wide as the whole text, which caps long titles at well under 100 a second
// on a small machine. Its foreign-toplevel clients still get the real title
// when the bar shows another text, so for the full rates first run
//   swaymsg 'for_window [app_id="fok-flood"] title_format "flood"'
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_client.h"
#include "xdg-shell-client-protocol.h"

namespace {

namespace test_client = fok::test_client;

using Clock = std::chrono::steady_clock;

constexpr int k_size = 32;
constexpr auto k_title_tick = std::chrono::milliseconds(10);
constexpr auto k_churn_tick = std::chrono::milliseconds(50);
// libwayland 1.21 treats a request that finds its 4 KiB output buffer full
// and the socket full as a fatal error, so every request group is flushed
// before the next; a title must leave room for a pong or an ack queued
// while a flush waits, and fit into one message at all.
constexpr long k_max_title = 4000;

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    wl_buffer* buffer = nullptr;
};

struct Toplevel {
    wl_surface* surface = nullptr;
    xdg_surface* shell_surface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    test_client::Configure configure;
};

[[noreturn]] void fail(wl_display* display, const char* what) {
    const int error = wl_display_get_error(display);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        std::uint32_t id = 0;
        const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        std::fprintf(stderr, "fok-wayland-flood: %s: protocol error %u on %s@%u\n", what, code,
                     interface != nullptr ? interface->name : "?", id);
    } else {
        std::fprintf(stderr, "fok-wayland-flood: %s: %s\n", what, std::strerror(error != 0 ? error : errno));
    }
    std::exit(1);
}

void pump(Client& c, int timeout_ms, bool want_write) {
    if (!test_client::pump(c.display, timeout_ms, want_write)) fail(c.display, "dispatch");
}

// Sends everything queued; a full socket is waited for, not given up on.
void flush_all(Client& c) {
    while (wl_display_flush(c.display) < 0) {
        if (errno != EAGAIN) fail(c.display, "flush");
        pump(c, -1, true);
    }
}

void roundtrip(Client& c) {
    if (wl_display_roundtrip(c.display) < 0) fail(c.display, "roundtrip");
}

// Dispatches events until the given moment, flushing what handlers queued.
void idle_until(Client& c, Clock::time_point until) {
    for (;;) {
        flush_all(c);
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        pump(c, static_cast<int>(left), false);
    }
}

void create(Client& c, Toplevel& t, const char* title) {
    t.surface = wl_compositor_create_surface(c.compositor);
    t.shell_surface = xdg_wm_base_get_xdg_surface(c.wm_base, t.surface);
    // Acks are sent by the main loop, which keeps the output buffer in check.
    xdg_surface_add_listener(t.shell_surface, &test_client::k_note_configure, &t.configure);
    t.toplevel = xdg_surface_get_toplevel(t.shell_surface);
    xdg_toplevel_add_listener(t.toplevel, &test_client::k_ignore_toplevel, nullptr);
    xdg_toplevel_set_title(t.toplevel, title);
    xdg_toplevel_set_app_id(t.toplevel, "fok-flood");
    wl_surface_commit(t.surface);
    flush_all(c);
}

// Acks the latest configure; the first one also gets the buffer, which maps
// the toplevel (and only a mapped one gets a foreign-toplevel handle).
void ack(Client& c, Toplevel& t, bool with_buffer) {
    xdg_surface_ack_configure(t.shell_surface, t.configure.serial);
    t.configure.due = false;
    if (with_buffer) {
        wl_surface_attach(t.surface, c.buffer, 0, 0);
        wl_surface_damage(t.surface, 0, 0, k_size, k_size);
    }
    wl_surface_commit(t.surface);
    flush_all(c);
}

void destroy(Client& c, Toplevel& t) {
    xdg_toplevel_destroy(t.toplevel);
    xdg_surface_destroy(t.shell_surface);
    wl_surface_destroy(t.surface);
    flush_all(c);
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int titles(Client& c, long bytes, long per_second, long seconds) {
    Toplevel t;
    create(c, t, "Flood");
    while (!t.configure.due) {
        if (wl_display_dispatch(c.display) < 0) fail(c.display, "dispatch");
    }
    ack(c, t, true);
    roundtrip(c);

    const long total = per_second * seconds;
    std::string title(static_cast<std::size_t>(bytes), ' ');
    long sent = 0;
    const auto start = Clock::now();
    auto tick = start;
    while (sent < total) {
        const long due = std::min(total, static_cast<long>(seconds_since(start) * static_cast<double>(per_second)));
        for (; sent < due; ++sent) {
            // A counter up front makes every title differ, and the filler
            // shifts with it, so that two titles differ all along.
            const int head = std::snprintf(title.data(), title.size() + 1, "%ld ", sent);
            for (std::size_t i = static_cast<std::size_t>(head); i < title.size(); ++i) {
                title[i] = static_cast<char>('a' + (i + static_cast<std::size_t>(sent)) % 26);
            }
            xdg_toplevel_set_title(t.toplevel, title.c_str());
            flush_all(c);
        }
        if (t.configure.due) ack(c, t, false);
        tick += k_title_tick;
        idle_until(c, tick);
    }
    // Counted as taken only once the compositor has handled them all.
    roundtrip(c);
    const double elapsed = seconds_since(start);
    std::printf("titles sent=%ld seconds=%.3f rate=%.0f\n", sent, elapsed, static_cast<double>(sent) / elapsed);
    destroy(c, t);
    return 0;
}

int churn(Client& c, long count, long seconds) {
    const long batches = std::max(1L, seconds * 1000 / k_churn_tick.count());
    const long per_batch = (count + batches - 1) / batches;
    // Listeners point into it: sized once, never moved.
    std::vector<Toplevel> batch(static_cast<std::size_t>(per_batch));
    long made = 0;
    const auto start = Clock::now();
    auto tick = start;
    while (made < count) {
        const long n = std::min(per_batch, count - made);
        for (long i = 0; i < n; ++i) {
            batch[i] = Toplevel{};
            create(c, batch[i], ("Churn " + std::to_string(made + i)).c_str());
        }
        // wlroots sends the first configures from an idle callback, which
        // may come after a round trip's answer: wait for each of them.
        for (long i = 0; i < n; ++i) {
            while (!batch[i].configure.due) {
                if (wl_display_dispatch(c.display) < 0) fail(c.display, "dispatch");
            }
        }
        for (long i = 0; i < n; ++i) ack(c, batch[i], true);
        for (long i = 0; i < n; ++i) destroy(c, batch[i]);
        made += n;
        tick += k_churn_tick;
        idle_until(c, tick);
    }
    roundtrip(c);
    std::printf("churn toplevels=%ld seconds=%.3f\n", made, seconds_since(start));
    return 0;
}

bool number(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= min && out <= max;
}

int usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s titles <bytes 16..%ld> <per_second> <seconds>\n"
                 "       %s churn <count> <seconds>\n",
                 self, k_max_title, self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long a = 0, b = 0, s = 0;
    const bool is_titles = argc == 5 && std::strcmp(argv[1], "titles") == 0 && number(argv[2], 16, k_max_title, a) &&
                           number(argv[3], 1, 1000000, b) && number(argv[4], 1, 3600, s);
    const bool is_churn = argc == 4 && std::strcmp(argv[1], "churn") == 0 && number(argv[2], 1, 10000000, a) &&
                          number(argv[3], 0, 3600, s);
    if (!is_titles && !is_churn) return usage(argv[0]);

    Client c;
    c.display = wl_display_connect(nullptr);
    if (c.display == nullptr) {
        std::fprintf(stderr, "fok-wayland-flood: no Wayland compositor\n");
        return 1;
    }
    test_client::Globals globals;
    globals.want(c.compositor, wl_compositor_interface);
    globals.want(c.shm, wl_shm_interface);
    globals.want(c.wm_base, xdg_wm_base_interface);
    wl_registry* registry = globals.listen(c.display);
    roundtrip(c);
    if (c.compositor == nullptr || c.shm == nullptr || c.wm_base == nullptr) {
        std::fprintf(stderr, "fok-wayland-flood: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.wm_base, &test_client::k_pong, nullptr);
    // One small buffer, attached to every surface; its content does not matter.
    c.buffer = test_client::make_buffer(c.shm, "fok-wayland-flood", k_size, k_size, 0xff3070c0u);
    if (c.buffer == nullptr) {
        std::fprintf(stderr, "fok-wayland-flood: no shared memory for the buffer: %s\n", std::strerror(errno));
        return 1;
    }
    const int status = is_titles ? titles(c, a, b, s) : churn(c, a, s);
    std::fflush(stdout);
    // The windows go with the connection; the proxies are ours to free.
    wl_buffer_destroy(c.buffer);
    xdg_wm_base_destroy(c.wm_base);
    wl_shm_destroy(c.shm);
    wl_compositor_destroy(c.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(c.display);
    return status;
}
