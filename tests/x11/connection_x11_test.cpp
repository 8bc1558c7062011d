// The X connections under the program's own arrangement: the input reader
// and the window cover on one, the foreground probe on its own, read in the
// order of a tracking step, against the real X server and window manager
// (scripts/with-xvfb). What it costs (requests counted with XNextRequest on
// each connection), and that only desktop news wakes the loop: never our own
// answers, never raw input.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/foreground.h"
#include "platform/input.h"
#include "platform/posix/fd_wake.h"
#include "platform/window_cover.h"
#include "platform/x11/x11_connection.h"
#include "x11_test_support.h"

namespace fok {
namespace {

using test::place;
using test::TestDisplay;
using test::wait_until;

// Long enough for a wake that data brought to have come: the watch's burst,
// several times over.
constexpr auto k_wake_would_have_come = 4 * FdWake::k_burst;

class ConnectionX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
        int ev = 0, err = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(x.get(), &ev, &err, &major, &minor));
        ours = place(x, 50, 50, 300, 200);
        ASSERT_TRUE(x.map_and_wait(ours));
        front = place(x, 500, 50, 300, 200);
        x.set_net_wm_name(front, "Vorne");
        ASSERT_TRUE(x.map_and_wait(front));
        ASSERT_TRUE(x.activate(front));

        reader = make_input_reader();
        probe = make_foreground_probe();
        cover = watch_window_cover(ours);
        connection = x11::Connection::shared();
        ASSERT_TRUE(*connection);
        desktop = x11::Connection::shared(x11::Connection::Role::desktop);
        ASSERT_TRUE(*desktop);
        ASSERT_EQ(reading().title, "Vorne");
        settle();
    }
    void TearDown() override {
        if (probe) probe->wake_on_change({});
    }

    struct Reading {
        MouseState mouse;
        KeyList keys;
        std::optional<std::string> title;
        bool covered = false;
        unsigned long requests = 0;
        unsigned long probe_requests = 0;
    };
    // One tracking step's reads, as the program makes them, and the requests
    // they sent.
    Reading reading() {
        const unsigned long before = XNextRequest(connection->display());
        const unsigned long probe_before = XNextRequest(desktop->display());
        Reading r;
        r.mouse = reader->read_mouse();
        r.keys = reader->read_keys();
        r.title = probe->foreground_window_title();
        r.covered = cover->fully_covered();
        r.requests = XNextRequest(connection->display()) - before;
        r.probe_requests = XNextRequest(desktop->display()) - probe_before;
        return r;
    }
    // Readings until whatever was in flight has arrived and been read.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(k_wake_would_have_come);
            (void)reading();
        }
    }
    void count_wakes() {
        probe->wake_on_change([this] { ++wakes; });
    }

    TestDisplay x;
    Window ours = None;
    Window front = None;
    std::unique_ptr<InputReader> reader;
    std::unique_ptr<ForegroundProbe> probe;
    std::unique_ptr<WindowCover> cover;
    std::shared_ptr<x11::Connection> connection;
    std::shared_ptr<x11::Connection> desktop;
    std::atomic<int> wakes{0};
};

TEST_F(ConnectionX11, TheReaderAndTheCoverShareOneTheProbeHasItsOwn) {
    // Each made its users on the ones the test holds: a fresh one would be
    // another object.
    EXPECT_EQ(x11::Connection::shared(), connection);
    EXPECT_EQ(x11::Connection::shared(x11::Connection::Role::desktop), desktop);
    EXPECT_NE(connection, desktop);
    EXPECT_NE(ConnectionNumber(connection->display()), ConnectionNumber(desktop->display()));
    EXPECT_GE(connection.use_count(), 3);
    EXPECT_GE(desktop.use_count(), 2);
}

// The pointer's question is the reading's only request; the probe and the
// cover send none while nothing changes, with the watch on or off.
TEST_F(ConnectionX11, AQuietReadingIsThePointersQuestionAlone) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watch on" : "watch off");
        if (watched) count_wakes();
        settle();
        for (int i = 0; i < 20; ++i) {
            const Reading r = reading();
            EXPECT_EQ(r.requests, 1u) << "reading " << i;
            EXPECT_EQ(r.probe_requests, 0u) << "reading " << i;
            EXPECT_EQ(r.title, "Vorne");
        }
        // The probe alone asks nothing either.
        const unsigned long before = XNextRequest(connection->display());
        const unsigned long probe_before = XNextRequest(desktop->display());
        for (int i = 0; i < 20; ++i) EXPECT_EQ(probe->foreground_window_title(), "Vorne");
        EXPECT_FALSE(probe->change_pending());
        EXPECT_FALSE(cover->fully_covered());
        EXPECT_EQ(XNextRequest(connection->display()) - before, 0u);
        EXPECT_EQ(XNextRequest(desktop->display()) - probe_before, 0u);
    }
}

// The keymap is asked only after a key event, and then with the pointer.
TEST_F(ConnectionX11, TheKeymapIsAskedOnlyAfterAKeyEvent) {
    count_wakes();
    const KeyCode a = XKeysymToKeycode(x.get(), XK_a);
    ASSERT_NE(a, 0);
    const std::uint64_t start = reading().mouse.event_serial;
    XTestFakeKeyEvent(x.get(), a, True, CurrentTime);
    XSync(x.get(), False);
    std::this_thread::sleep_for(k_wake_would_have_come);
    Reading held = reading();
    EXPECT_EQ(held.requests, 2u) << "pointer and keymap";
    EXPECT_EQ(held.keys, KeyList{0x41});
    EXPECT_GT(held.mouse.event_serial, start);
    EXPECT_EQ(reading().requests, 1u) << "the key is still held, and nothing changed since";

    XTestFakeKeyEvent(x.get(), a, False, CurrentTime);
    XSync(x.get(), False);
    std::this_thread::sleep_for(k_wake_would_have_come);
    const Reading released = reading();
    EXPECT_EQ(released.requests, 2u);
    EXPECT_EQ(released.keys, KeyList{});
    EXPECT_EQ(reading().requests, 1u);
    // Pointer motion alone asks no keymap.
    XTestFakeRelativeMotionEvent(x.get(), 3, 2, CurrentTime);
    XSync(x.get(), False);
    std::this_thread::sleep_for(k_wake_would_have_come);
    const Reading moved = reading();
    EXPECT_EQ(moved.requests, 1u);
    EXPECT_GT(moved.mouse.event_serial, released.mouse.event_serial);
}

// A change costs the reads it needs and no more.
TEST_F(ConnectionX11, AChangeCostsOnlyItsReads) {
    count_wakes();
    x.set_net_wm_name(front, "Vorne, neu");
    ASSERT_TRUE(wait_until([&] { return probe->change_pending(); }));
    Reading renamed = reading();
    EXPECT_EQ(renamed.title, "Vorne, neu");
    EXPECT_EQ(renamed.requests, 1u) << "the pointer";
    EXPECT_EQ(renamed.probe_requests, 1u) << "the name";
    const Reading after_rename = reading();
    EXPECT_EQ(after_rename.requests, 1u);
    EXPECT_EQ(after_rename.probe_requests, 0u);

    const Window other = x.create_window();
    x.set_net_wm_name(other, "Anderes");
    ASSERT_TRUE(x.map_and_wait(other));
    ASSERT_TRUE(x.activate(other));
    ASSERT_TRUE(wait_until([&] { return probe->change_pending(); }));
    const Reading switched = reading();
    EXPECT_EQ(switched.title, "Anderes");
    EXPECT_EQ(switched.requests, 1u) << "the pointer";
    // The active window, the old window let go, the new one listened to,
    // its two names (sent together: WM_NAME goes along until the window is
    // known to have _NET_WM_NAME).
    EXPECT_EQ(switched.probe_requests, 5u);
    const Reading after_switch = reading();
    EXPECT_EQ(after_switch.requests, 1u);
    EXPECT_EQ(after_switch.probe_requests, 0u);

    // A window with WM_NAME alone: a rename asks both names again, in the
    // one round trip; the answer is the new one.
    x.set_wm_name(other, XA_STRING, "Alt");
    XDeleteProperty(x.get(), other, x.atom("_NET_WM_NAME"));
    XSync(x.get(), False);
    ASSERT_TRUE(wait_until([&] { return probe->change_pending(); }));
    EXPECT_EQ(reading().title, "Alt");
    x.set_wm_name(other, XA_STRING, "Alt, neu");
    ASSERT_TRUE(wait_until([&] { return probe->change_pending(); }));
    const Reading legacy = reading();
    EXPECT_EQ(legacy.title, "Alt, neu");
    EXPECT_EQ(legacy.requests, 1u);
    EXPECT_EQ(legacy.probe_requests, 2u);
}

// With the watch on, readings of a quiet desktop wake nothing; raw input
// wakes nothing either (the next reading takes it); a change of the title
// in front wakes once, and reading it wakes no second time.
TEST_F(ConnectionX11, OnlyDesktopNewsWakes) {
    count_wakes();
    settle();
    const int start = wakes;
    for (int i = 0; i < 20; ++i) {
        (void)reading();
        std::this_thread::sleep_for(2 * FdWake::k_burst);
    }
    std::this_thread::sleep_for(k_wake_would_have_come);
    EXPECT_EQ(wakes, start) << "our own questions woke the loop";

    // Over the window in front, where a wheel step is no desktop switch of
    // the window manager's.
    const auto [cx, cy] = x.centre_of(front);
    XTestFakeMotionEvent(x.get(), -1, cx, cy, CurrentTime);
    XSync(x.get(), False);
    settle();
    const std::uint64_t serial = reading().mouse.event_serial;
    XTestFakeRelativeMotionEvent(x.get(), 4, 0, CurrentTime);
    const KeyCode a = XKeysymToKeycode(x.get(), XK_a);
    XTestFakeKeyEvent(x.get(), a, True, CurrentTime);
    XTestFakeKeyEvent(x.get(), a, False, CurrentTime);
    XTestFakeButtonEvent(x.get(), 5, True, CurrentTime);
    XTestFakeButtonEvent(x.get(), 5, False, CurrentTime);
    XSync(x.get(), False);
    std::this_thread::sleep_for(k_wake_would_have_come);
    EXPECT_EQ(wakes, start) << "raw input woke the loop";
    EXPECT_GE(reading().mouse.event_serial, serial + 5);
    ASSERT_EQ(reading().title, "Vorne");

    // News behind raw input wakes as news alone does: the input is not on
    // the watched connection. Waited for as long as a loaded machine needs.
    XTestFakeRelativeMotionEvent(x.get(), -4, 0, CurrentTime);
    XSync(x.get(), False);
    x.set_net_wm_name(front, "Uhr 12:00:01");
    ASSERT_TRUE(wait_until([&] { return wakes > start; })) << "no wake on the title";
    std::this_thread::sleep_for(k_wake_would_have_come);
    EXPECT_EQ(wakes, start + 1) << "one change, one wake";
    EXPECT_EQ(reading().title, "Uhr 12:00:01");
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(2 * FdWake::k_burst);
        (void)reading();
    }
    std::this_thread::sleep_for(k_wake_would_have_come);
    EXPECT_EQ(wakes, start + 1) << "reading the new title woke the loop again";

    // A title that ticks: one wake per tick.
    for (int tick = 2; tick <= 4; ++tick) {
        const int before = wakes;
        x.set_net_wm_name(front, "Uhr 12:00:0" + std::to_string(tick));
        ASSERT_TRUE(wait_until([&] { return wakes > before; }));
        std::this_thread::sleep_for(k_wake_would_have_come);
        const Reading r = reading();
        EXPECT_EQ(r.title, "Uhr 12:00:0" + std::to_string(tick));
        EXPECT_EQ(r.requests, 1u);
        EXPECT_EQ(r.probe_requests, 1u);
        std::this_thread::sleep_for(k_wake_would_have_come);
        EXPECT_EQ(wakes, before + 1);
    }
}

// The cover's visibility events come on the reader's connection while the
// reader reads it: covered and uncovered are both still seen.
TEST_F(ConnectionX11, TheCoverIsToldWhileTheOthersRead) {
    count_wakes();
    EXPECT_FALSE(reading().covered);
    const Window whole = place(x, 0, 0, 800, 600);
    ASSERT_TRUE(x.map_and_wait(whole));
    ASSERT_TRUE(x.activate(whole));
    EXPECT_TRUE(wait_until([&] { return reading().covered; }));
    XUnmapWindow(x.get(), whole);
    XSync(x.get(), False);
    ASSERT_TRUE(x.activate(ours));
    EXPECT_TRUE(wait_until([&] { return !reading().covered; }));
}

// Users come and go; the connection stays while any of them lives.
TEST(ConnectionX11Lifetime, SharedWhileUsedAndFreshAfter) {
    TestDisplay x;
    ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
    std::weak_ptr<x11::Connection> first;
    std::weak_ptr<x11::Connection> probes;
    {
        auto reader = make_input_reader();
        first = x11::Connection::shared();
        auto cover = watch_window_cover(x.create_window());
        auto probe = make_foreground_probe();
        probes = x11::Connection::shared(x11::Connection::Role::desktop);
        EXPECT_EQ(x11::Connection::shared(), first.lock());
        reader.reset();
        EXPECT_FALSE(first.expired()) << "the cover still uses it";
        cover.reset();
        EXPECT_TRUE(first.expired());
        EXPECT_FALSE(probes.expired());
        (void)probe->foreground_window_title();
    }
    EXPECT_TRUE(probes.expired());
    auto again = make_input_reader();
    EXPECT_TRUE(*x11::Connection::shared());
}

}  // namespace
}  // namespace fok
