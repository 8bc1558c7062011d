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
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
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

#include "xdg-shell-client-protocol.h"

namespace {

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
    std::uint32_t serial = 0;
    bool configured = false;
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

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* c = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        c->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        c->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener k_registry_listener{on_global, on_global_remove};

// A client that misses pings is one the compositor may judge hung.
void on_ping(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener k_wm_base_listener{on_ping};

// Acks are sent by the main loop, which keeps the output buffer in check.
void on_surface_configure(void* data, xdg_surface*, std::uint32_t serial) {
    auto* t = static_cast<Toplevel*>(data);
    t->serial = serial;
    t->configured = true;
}
const xdg_surface_listener k_surface_listener{on_surface_configure};

void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void on_toplevel_close(void*, xdg_toplevel*) {}
// Bound at version 1, which sends neither of these; the listener lists them all.
void on_toplevel_bounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void on_toplevel_capabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener k_toplevel_listener{on_toplevel_configure, on_toplevel_close, on_toplevel_bounds,
                                                on_toplevel_capabilities};

// One small buffer, attached to every surface; its content does not matter.
wl_buffer* make_buffer(wl_shm* shm) {
    const int stride = k_size * 4;
    const int size = stride * k_size;
    const int fd = memfd_create("fok-wayland-flood", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    std::fill_n(static_cast<std::uint32_t*>(pixels), k_size * k_size, 0xff3070c0u);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, k_size, k_size, stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Reads and dispatches what has arrived, waiting at most timeout_ms for it;
// with want_write it also returns early once the socket takes data again.
void pump(Client& c, int timeout_ms, bool want_write) {
    while (wl_display_prepare_read(c.display) != 0) {
        if (wl_display_dispatch_pending(c.display) < 0) fail(c.display, "dispatch");
    }
    pollfd p{wl_display_get_fd(c.display), static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0};
    if (poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(c.display) < 0) fail(c.display, "read");
    } else {
        wl_display_cancel_read(c.display);
    }
    if (wl_display_dispatch_pending(c.display) < 0) fail(c.display, "dispatch");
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
    xdg_surface_add_listener(t.shell_surface, &k_surface_listener, &t);
    t.toplevel = xdg_surface_get_toplevel(t.shell_surface);
    xdg_toplevel_add_listener(t.toplevel, &k_toplevel_listener, &t);
    xdg_toplevel_set_title(t.toplevel, title);
    xdg_toplevel_set_app_id(t.toplevel, "fok-flood");
    wl_surface_commit(t.surface);
    flush_all(c);
}

// Acks the latest configure; the first one also gets the buffer, which maps
// the toplevel (and only a mapped one gets a foreign-toplevel handle).
void ack(Client& c, Toplevel& t, bool with_buffer) {
    xdg_surface_ack_configure(t.shell_surface, t.serial);
    t.configured = false;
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
    while (!t.configured) {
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
        if (t.configured) ack(c, t, false);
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
            while (!batch[i].configured) {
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
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &k_registry_listener, &c);
    roundtrip(c);
    if (c.compositor == nullptr || c.shm == nullptr || c.wm_base == nullptr) {
        std::fprintf(stderr, "fok-wayland-flood: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.wm_base, &k_wm_base_listener, &c);
    c.buffer = make_buffer(c.shm);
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
