// The windows and the input bench/footprint puts around the programs it
// measures. A process of its own, so that none of this work is counted in
// the figures of the program under test.
//   fok_x_driver cover <x> <y> <w> <h> [title]
//       maps an opaque undecorated top-level window there, kept above the
//       others and made the active one; prints its id once it is mapped and
//       stays until killed
//   fok_x_driver move <window-id | x,y,w,h> <per-second> <seconds> [absolute|relative|warp]
//       moves the pointer over that area, a new spot every time: by XTest
//       to a position (what remote desktops send; the default), by XTest
//       relative steps (what a mouse looks like), or warped (xdotool's
//       mousemove, mouse sharing: no raw input event)
//   fok_x_driver keys <per-second> <seconds>
//       presses and releases "a" by XTest into whatever has the focus
//   fok_x_driver switch <window-1> <window-2> <per-second> <seconds>
//       makes the two windows active in turn, as a pager asks the window
//       manager to; prints how often the active window really changed
//   fok_x_driver timeline <window-1> <window-2> <seconds>
//       makes the two windows active in turn after stretches of 0.8 to 2.6 s
//       on a fixed pseudo-random script and prints one line per change the
//       window manager made: "switch <CLOCK_MONOTONIC ns> <window id>"
//   fok_x_driver frames <window-id> <seconds>
//       prints the frames per second drawn into the window, counted as
//       damaging requests
//   fok_x_driver first-frame [--name <title>] -- <program> [args]
//       starts the program and prints the milliseconds from exec until its
//       window was mapped and until its pixels stopped being all one colour;
//       then ends it. The window is the one whose _NET_WM_PID is the child's,
//       or the one titled <title>.
//   fok_x_driver tick <seconds> [<every seconds> [rect|whole]]
//       maps an 800x600 window titled "fok tick" and, every <every seconds>
//       (default 1), fills a 40x16 rectangle in it ("rect", the default) or
//       the whole window ("whole") with the other of two colours by
//       XFillRectangle: the least a client can show a compositor, for its
//       cost beside a program's frames; prints its id once it is mapped
#include "tick_area.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Sleeps until the given CLOCK_MONOTONIC second, so that the rate holds however
// long each step took.
void sleep_until(double at) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(at);
    ts.tv_nsec = static_cast<long>((at - static_cast<double>(ts.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: fok_x_driver cover <x> <y> <w> <h> [title]\n"
                 "       fok_x_driver move <window-id | x,y,w,h> <per-second> <seconds> [absolute|relative|warp]\n"
                 "       fok_x_driver keys <per-second> <seconds>\n"
                 "       fok_x_driver switch <window-1> <window-2> <per-second> <seconds>\n"
                 "       fok_x_driver timeline <window-1> <window-2> <seconds>\n"
                 "       fok_x_driver frames <window-id> <seconds>\n"
                 "       fok_x_driver first-frame [--name <title>] -- <program> [args]\n"
                 "       fok_x_driver tick <seconds> [<every seconds> [rect|whole]]\n");
    std::exit(2);
}

double number(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0)) usage();
    return value;
}

Window window_id(const char* text) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || id == 0) usage();
    return static_cast<Window>(id);
}

Display* open_display() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "fok_x_driver: cannot open the display\n");
        std::exit(1);
    }
    return dpy;
}

// Windows come and go under a measurement (the program may be closing, the
// window manager reparents); a failed request is not a reason to stop.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

Atom atom(Display* dpy, const char* name) {
    return XInternAtom(dpy, name, False);
}

void send_to_root(Display* dpy, Window window, Atom type, long l0, long l1, long l2, long l3) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Source indication 2: a pager, which window managers obey without the
// focus-stealing checks they apply to applications.
void activate(Display* dpy, Window window) {
    send_to_root(dpy, window, atom(dpy, "_NET_ACTIVE_WINDOW"), 2, CurrentTime, 0, 0);
}

std::optional<Rect> root_rect(Display* dpy, Window window) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy, window, &attrs)) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, attrs.width, attrs.height};
}

std::optional<unsigned long> cardinal_property(Display* dpy, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(dpy, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &rest, &data) ==
            Success &&
        data != nullptr && format == 32 && count == 1) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
}

int cover(int argc, char** argv) {
    if (argc < 4) usage();
    const Rect r{std::atoi(argv[0]), std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
    if (r.w <= 0 || r.h <= 0) usage();
    const char* title = argc > 4 ? argv[4] : "fok cover";
    Display* dpy = open_display();
    XSetErrorHandler(ignore_errors);
    const int screen = DefaultScreen(dpy);
    // Mid grey: neither the black of an empty root nor any program's colour.
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), r.x, r.y, static_cast<unsigned>(r.w),
                                         static_cast<unsigned>(r.h), 0, 0, 0x808080);
    XStoreName(dpy, w, title);
    XChangeProperty(dpy, w, atom(dpy, "_NET_WM_NAME"), atom(dpy, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    // Where it is asked to be, at exactly that size: no frame, no placement.
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = r.x;
    hints.y = r.y;
    hints.min_width = hints.max_width = r.w;
    hints.min_height = hints.max_height = r.h;
    XSetWMNormalHints(dpy, w, &hints);
    const long motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    const Atom motif_atom = atom(dpy, "_MOTIF_WM_HINTS");
    XChangeProperty(dpy, w, motif_atom, motif_atom, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif),
                    5);
    const Atom above = atom(dpy, "_NET_WM_STATE_ABOVE");
    XChangeProperty(dpy, w, atom(dpy, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    XSelectInput(dpy, w, StructureNotifyMask | ExposureMask | KeyPressMask);
    XMapWindow(dpy, w);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify) break;
    }
    // Placement may still move it once; where it ended up is put right.
    XMoveResizeWindow(dpy, w, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
    activate(dpy, w);
    XSync(dpy, False);
    std::printf("0x%lx\n", w);
    std::fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }
}

// A Lissajous path through the middle of the area: every step lands on
// another pixel, and the pointer never reaches the edges where a frame or a
// neighbour begins.
std::pair<int, int> path_point(const Rect& r, long step) {
    const double t = static_cast<double>(step) * 0.05;
    const double x = r.x + r.w * (0.5 + 0.4 * std::sin(3.0 * t));
    const double y = r.y + r.h * (0.5 + 0.4 * std::sin(2.0 * t + 0.5));
    return {static_cast<int>(x), static_cast<int>(y)};
}

int move(int argc, char** argv) {
    if (argc < 3) usage();
    Display* dpy = open_display();
    XSetErrorHandler(ignore_errors);
    Rect area;
    if (std::strchr(argv[0], ',') != nullptr) {
        if (std::sscanf(argv[0], "%d,%d,%d,%d", &area.x, &area.y, &area.w, &area.h) != 4) usage();
    } else {
        const auto r = root_rect(dpy, window_id(argv[0]));
        if (!r) {
            std::fprintf(stderr, "fok_x_driver: no such window %s\n", argv[0]);
            return 1;
        }
        area = *r;
    }
    const double rate = number(argv[1]);
    const double seconds = number(argv[2]);
    const std::string how = argc > 3 ? argv[3] : "absolute";
    if (how != "absolute" && how != "relative" && how != "warp") usage();
    // Relative steps start from the path's first point and, without the
    // server's pointer acceleration, stay on the path.
    int accel_num = 1, accel_den = 1, threshold = 0;
    XGetPointerControl(dpy, &accel_num, &accel_den, &threshold);
    if (how == "relative") XChangePointerControl(dpy, True, True, 1, 1, 0);
    auto [last_x, last_y] = path_point(area, 0);
    XTestFakeMotionEvent(dpy, -1, last_x, last_y, CurrentTime);
    const double start = now_s();
    long step = 0;
    for (; step < static_cast<long>(rate * seconds); ++step) {
        sleep_until(start + static_cast<double>(step) / rate);
        const auto [x, y] = path_point(area, step + 1);
        if (how == "relative") {
            XTestFakeRelativeMotionEvent(dpy, x - last_x, y - last_y, CurrentTime);
        } else if (how == "warp") {
            XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
        } else {
            XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
        }
        last_x = x;
        last_y = y;
        XFlush(dpy);
    }
    std::printf("%ld %s moves in %.1f s\n", step, how.c_str(), now_s() - start);
    if (how == "relative") XChangePointerControl(dpy, True, True, accel_num, accel_den, threshold);
    XCloseDisplay(dpy);
    return 0;
}

int keys(int argc, char** argv) {
    if (argc < 2) usage();
    const double rate = number(argv[0]);
    const double seconds = number(argv[1]);
    Display* dpy = open_display();
    const KeyCode code = XKeysymToKeycode(dpy, XK_a);
    const double start = now_s();
    long step = 0;
    for (; step < static_cast<long>(rate * seconds); ++step) {
        sleep_until(start + static_cast<double>(step) / rate);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, 30);  // a finger holds a key for some ms
        XFlush(dpy);
    }
    std::printf("%ld key presses in %.1f s\n", step, now_s() - start);
    XCloseDisplay(dpy);
    return 0;
}

// The root's _NET_ACTIVE_WINDOW as the window manager changes it, read
// between our own requests.
class ActiveWindowWatch {
public:
    explicit ActiveWindowWatch(Display* dpy)
        : dpy_(dpy), root_(DefaultRootWindow(dpy)), active_(atom(dpy, "_NET_ACTIVE_WINDOW")) {
        XSelectInput(dpy_, root_, PropertyChangeMask);
        last_ = cardinal_property(dpy_, root_, active_);
    }
    // Calls `changed(window)` for every change queued so far.
    template <class F>
    void drain(F changed) {
        while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != PropertyNotify || ev.xproperty.atom != active_) continue;
            const auto now = cardinal_property(dpy_, root_, active_);
            if (now && now != last_) changed(*now);
            last_ = now;
        }
    }

private:
    Display* dpy_;
    Window root_;
    Atom active_;
    std::optional<unsigned long> last_;
};

int switch_windows(int argc, char** argv) {
    if (argc < 4) usage();
    const Window windows[2] = {window_id(argv[0]), window_id(argv[1])};
    const double rate = number(argv[2]);
    const double seconds = number(argv[3]);
    Display* dpy = open_display();
    XSetErrorHandler(ignore_errors);
    ActiveWindowWatch watch(dpy);
    long changes = 0;
    // Counting the window manager's answers tells whether the rate asked
    // for was the rate it managed.
    const auto count = [&](unsigned long) { ++changes; };
    const double start = now_s();
    long step = 0;
    for (; step < static_cast<long>(rate * seconds); ++step) {
        sleep_until(start + static_cast<double>(step) / rate);
        activate(dpy, windows[step % 2]);
        XFlush(dpy);
        watch.drain(count);
    }
    XSync(dpy, False);
    watch.drain(count);
    std::printf("%ld activations asked, %ld active-window changes in %.1f s\n", step, changes, now_s() - start);
    XCloseDisplay(dpy);
    return 0;
}

int timeline(int argc, char** argv) {
    if (argc < 3) usage();
    const Window windows[2] = {window_id(argv[0]), window_id(argv[1])};
    const double seconds = number(argv[2]);
    Display* dpy = open_display();
    XSetErrorHandler(ignore_errors);
    ActiveWindowWatch watch(dpy);
    // The moment of a switch is when the window manager says so on the root,
    // which is what the program under test listens to as well.
    // The window as `cover` printed its id.
    const auto print = [](unsigned long window) { std::printf("switch %.0f 0x%lx\n", now_s() * 1e9, window); };
    const double start = now_s();
    double at = start;
    unsigned seed = 12345;
    for (long step = 0; at < start + seconds; ++step) {
        activate(dpy, windows[step % 2]);
        XFlush(dpy);
        // Stretches that start anywhere relative to the program's polls.
        seed = seed * 1103515245u + 12345u;
        at += 0.8 + static_cast<double>((seed >> 16) % 1800) / 1000.0;
        while (now_s() < at) {
            watch.drain(print);
            sleep_until(std::min(at, now_s() + 0.005));
        }
    }
    XSync(dpy, False);
    watch.drain(print);
    std::fflush(stdout);
    XCloseDisplay(dpy);
    return 0;
}

int frames(int argc, char** argv) {
    if (argc < 2) usage();
    const Window w = window_id(argv[0]);
    const double seconds = number(argv[1]);
    Display* dpy = open_display();
    XSetErrorHandler(ignore_errors);
    int event_base = 0;
    int error_base = 0;
    if (!XDamageQueryExtension(dpy, &event_base, &error_base)) {
        std::fprintf(stderr, "fok_x_driver: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Damage damage = XDamageCreate(dpy, w, XDamageReportRawRectangles);
    XSync(dpy, False);
    const int fd = ConnectionNumber(dpy);
    const double end = now_s() + seconds;
    long count = 0;
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != event_base + XDamageNotify) continue;
            // A frame reaches the window as one request, a GL swap's image or
            // a toolkit's double buffer, whose damage may come as several
            // rectangles: "more" marks all but the last. Frames cannot be
            // told apart by time, as a program may draw two in a row.
            if (!reinterpret_cast<const XDamageNotifyEvent*>(&ev)->more) ++count;
        }
        const double left = end - now_s();
        if (left <= 0) break;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{static_cast<time_t>(left), static_cast<suseconds_t>((left - std::floor(left)) * 1e6)};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    std::printf("%.2f\n", static_cast<double>(count) / seconds);
    return 0;
}

// True when every pixel of the window has the same colour, unused bits aside.
bool uniform(Display* dpy, Window w, int width, int height, bool& readable) {
    XImage* image =
        XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    readable = image != nullptr;
    if (image == nullptr) return true;
    bool same = true;
    if (image->bits_per_pixel == 32) {
        const std::uint32_t mask = static_cast<std::uint32_t>(image->red_mask | image->green_mask | image->blue_mask);
        const auto* first = reinterpret_cast<const std::uint32_t*>(image->data);
        const std::uint32_t colour = *first & mask;
        for (int y = 0; y < height && same; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < width; ++x) {
                if ((row[x] & mask) != colour) {
                    same = false;
                    break;
                }
            }
        }
    } else {
        const unsigned long colour = XGetPixel(image, 0, 0);
        for (int y = 0; y < height && same; ++y) {
            for (int x = 0; x < width; ++x) {
                if (XGetPixel(image, x, y) != colour) {
                    same = false;
                    break;
                }
            }
        }
    }
    XDestroyImage(image);
    return same;
}

std::string window_title(Display* dpy, Window w) {
    XTextProperty text{};
    std::string title;
    if (XGetWMName(dpy, w, &text) && text.value != nullptr) {
        title.assign(reinterpret_cast<const char*>(text.value), text.nitems);
        XFree(text.value);
    }
    return title;
}

// The managed windows, as the window manager lists them.
std::vector<Window> client_list(Display* dpy) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom(dpy, "_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &rest, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        windows.assign(ids, ids + count);
    }
    if (data) XFree(data);
    return windows;
}

void end_child(pid_t child) {
    kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return;
        usleep(50000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Often enough to see a frame within a few ms of its drawing, seldom enough
// that reading the window back does not crowd out the program starting up.
constexpr useconds_t k_poll_us = 4000;
constexpr double k_give_up_s = 30;

int first_frame(int argc, char** argv) {
    const char* name = nullptr;
    int i = 0;
    if (i + 1 < argc && std::strcmp(argv[i], "--name") == 0) {
        name = argv[i + 1];
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) usage();
    char** program = argv + i + 1;

    Display* dpy = open_display();
    XSetErrorHandler(ignore_errors);
    const Atom pid_atom = atom(dpy, "_NET_WM_PID");
    const double start = now_s();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }

    Window w = 0;
    double mapped_at = 0;
    double drawn_at = 0;
    while (drawn_at == 0) {
        if (now_s() - start > k_give_up_s || waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "fok_x_driver: %s showed no drawn window\n", program[0]);
            if (waitpid(child, nullptr, WNOHANG) == 0) end_child(child);
            return 1;
        }
        if (w == 0) {
            for (Window c : client_list(dpy)) {
                const bool match = name != nullptr
                                       ? window_title(dpy, c) == name
                                       : cardinal_property(dpy, c, pid_atom) == static_cast<unsigned long>(child);
                if (match) w = c;
            }
        }
        if (w != 0) {
            XWindowAttributes attrs{};
            if (XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) {
                if (mapped_at == 0) mapped_at = now_s();
                bool readable = false;
                const bool same = uniform(dpy, w, attrs.width, attrs.height, readable);
                // Taken after the read, so a frame is never said to come
                // earlier than it did; the poll's period is the error.
                if (!same && readable) drawn_at = now_s();
            }
        }
        if (drawn_at == 0) usleep(k_poll_us);
    }
    end_child(child);
    XCloseDisplay(dpy);
    std::printf("%.0f %.0f\n", (drawn_at - start) * 1000.0, (drawn_at - mapped_at) * 1000.0);
    return 0;
}

// A few digits' worth of pixels changed once a second, with nothing else:
// no GL, no swap, one drawing request.
int tick(int argc, char** argv) {
    if (argc < 1 || argc > 3) usage();
    const double seconds = number(argv[0]);
    const double every = argc > 1 ? number(argv[1]) : 1.0;
    const std::string area = argc > 2 ? argv[2] : "rect";
    if (area != "rect" && area != "whole") usage();
    Display* dpy = open_display();
    const int screen = DefaultScreen(dpy);
    const Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, fok::tick_area::k_width,
                                         fok::tick_area::k_height, 0, 0, 0x808080);
    const char* title = "fok tick";
    XStoreName(dpy, w, title);
    XChangeProperty(dpy, w, atom(dpy, "_NET_WM_NAME"), atom(dpy, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
    XSelectInput(dpy, w, StructureNotifyMask);
    XMapWindow(dpy, w);
    for (;;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify) break;
    }
    std::printf("0x%lx\n", w);
    std::fflush(stdout);
    const GC gc = XCreateGC(dpy, w, 0, nullptr);
    const Rect r = area == "whole" ? Rect{0, 0, fok::tick_area::k_width, fok::tick_area::k_height}
                                   : Rect{fok::tick_area::k_rect_x, fok::tick_area::k_rect_y,
                                          fok::tick_area::k_rect_width, fok::tick_area::k_rect_height};
    const double start = now_s();
    for (long i = 0; static_cast<double>(i) * every < seconds; ++i) {
        sleep_until(start + static_cast<double>(i) * every);
        XSetForeground(dpy, gc, (i % 2) != 0 ? 0x202020 : 0xe0e0e0);
        XFillRectangle(dpy, w, gc, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
        XFlush(dpy);
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
    }
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    const std::string command = argv[1];
    char** rest = argv + 2;
    const int count = argc - 2;
    if (command == "cover") return cover(count, rest);
    if (command == "move") return move(count, rest);
    if (command == "keys") return keys(count, rest);
    if (command == "switch") return switch_windows(count, rest);
    if (command == "frames") return frames(count, rest);
    if (command == "timeline") return timeline(count, rest);
    if (command == "first-frame") return first_frame(count, rest);
    if (command == "tick") return tick(count, rest);
    usage();
}
