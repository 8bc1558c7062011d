// Helpers for the real-X11 tests: a test connection of its own, windows with
// given titles, activation through the window manager, and waiting.
#pragma once

#include "support/wait.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace fok::test {

class TestDisplay {
public:
    TestDisplay() : d(XOpenDisplay(nullptr)) {}
    ~TestDisplay() {
        if (d != nullptr) XCloseDisplay(d);
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    Display* get() const { return d; }
    Window root() const { return DefaultRootWindow(d); }
    Atom atom(const char* name) const { return XInternAtom(d, name, False); }

    // A mapped top-level window (waits until the window manager shows it).
    Window create_window(int width = 400, int height = 300) {
        const int screen = DefaultScreen(d);
        const Window w =
            XCreateSimpleWindow(d, root(), 10, 10, width, height, 1, BlackPixel(d, screen), WhitePixel(d, screen));
        XSelectInput(d, w, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
        return w;
    }
    bool map_and_wait(Window w) {
        XMapWindow(d, w);
        XSync(d, False);
        return wait_until([&] {
            XWindowAttributes a{};
            return XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable;
        });
    }

    void set_net_wm_name(Window w, std::string_view utf8_bytes) {
        XChangeProperty(d, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8_bytes.data()), static_cast<int>(utf8_bytes.size()));
        XSync(d, False);
    }
    void set_wm_name(Window w, Atom type, std::string_view bytes) {
        XChangeProperty(d, w, XA_WM_NAME, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        XSync(d, False);
    }

    // The root's _NET_ACTIVE_WINDOW, None when unset.
    Window active_window() {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = None;
        if (XGetWindowProperty(d, root(), atom("_NET_ACTIVE_WINDOW"), 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success &&
            type == XA_WINDOW && items == 1) {
            w = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        }
        if (data != nullptr) XFree(data);
        return w;
    }
    // The window manager's own window (_NET_SUPPORTING_WM_CHECK) and its
    // title: window managers such as openbox name it active for a moment
    // when the active window goes.
    std::string window_manager_title() {
        Window check = None;
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, root(), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format,
                                   &items, &after, &data) == Success &&
                type == XA_WINDOW && items == 1) {
                check = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
            }
            if (data != nullptr) XFree(data);
        }
        if (check == None) return "";
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(d, check, atom("_NET_WM_NAME"), 0, 256, False, atom("UTF8_STRING"), &type, &format,
                               &items, &after, &data) == Success &&
            format == 8 && data != nullptr) {
            title.assign(reinterpret_cast<const char*>(data), items);
        }
        if (data != nullptr) XFree(data);
        return title;
    }
    void set_active_window_property(Window w) {
        unsigned long value = w;
        XChangeProperty(d, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
        XSync(d, False);
    }
    void delete_active_window_property() {
        XDeleteProperty(d, root(), atom("_NET_ACTIVE_WINDOW"));
        XSync(d, False);
    }

    // Asks the window manager to activate `w` as a pager would (EWMH client
    // message), and waits until it says so on the root.
    bool activate(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // source: pager, so no focus-stealing rules apply
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(d, False);
        return wait_until([&] { return active_window() == w; });
    }

    // Root coordinates of the centre of `w`.
    std::pair<int, int> centre_of(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d, w, &a);
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(d, w, root(), a.width / 2, a.height / 2, &x, &y, &child);
        return {x, y};
    }

private:
    Display* d;
};

// A window placed by us at an exact spot: openbox keeps where a client
// asks when the hints say so.
inline Window place(TestDisplay& x, int left, int top, int width, int height) {
    const Window w = x.create_window(width, height);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = left;
    hints.y = top;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(x.get(), w, &hints);
    XMoveWindow(x.get(), w, left, top);
    return w;
}

}  // namespace fok::test
