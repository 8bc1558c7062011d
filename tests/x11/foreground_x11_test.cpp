// The real X11 foreground probe against real windows under a real window
// manager (openbox on Xvfb, started by scripts/with-xvfb): the contract every
// probe meets, then what only X11 has (WM_NAME and its encodings, NULs,
// windows that vanish while being read, wakes for the active window alone).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "platform/foreground.h"
#include "platform/posix/fd_wake.h"
#include "support/desk_backend.h"
#include "support/probe_contract.h"
#include "utils/utf.h"
#include "x11_test_support.h"

namespace fok {
namespace test {
namespace {

// Windows of the test's own connection, activated through the window
// manager. The probe reads the root and the window as it is asked, so its
// first reading after a step must be right.
class X11Desk final : public ProbeDesk {
public:
    std::string missing() override {
        if (x.get() == nullptr) return "no X display; run under scripts/with-xvfb";
        return other_backend_taken(DesktopBackend::x11);
    }
    std::unique_ptr<ForegroundProbe> make_probe() override { return make_foreground_probe(); }

    WindowId open(const std::string& title, const std::string& later) override {
        const Window w = x.create_window();
        x.set_net_wm_name(w, title);
        if (!x.map_and_wait(w)) return -1;
        if (!x.activate(w)) {
            ADD_FAILURE() << "window manager did not activate the window";
            return -1;
        }
        windows_[next_] = {w, later};
        return next_++;
    }
    bool retitle(WindowId window) override {
        const auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        x.set_net_wm_name(it->second.handle, it->second.later);
        return true;
    }
    bool activate(WindowId window) override {
        const auto it = windows_.find(window);
        return it != windows_.end() && x.activate(it->second.handle);
    }
    bool close(WindowId window) override {
        const auto it = windows_.find(window);
        if (it == windows_.end()) return false;
        const Window w = it->second.handle;
        windows_.erase(it);
        XDestroyWindow(x.get(), w);
        XSync(x.get(), False);
        // The window manager hands the focus on in its own time. After the
        // last window openbox leaves the root naming the dead one, which the
        // probe reads as none.
        if (windows_.empty()) return true;
        return test::wait_until([&] {
            const Window active = x.active_window();
            return std::any_of(windows_.begin(), windows_.end(),
                               [&](const auto& shown) { return shown.second.handle == active; });
        });
    }

    bool answers_at_once() const override { return true; }
    // A wake comes after the descriptor watch's burst.
    std::chrono::milliseconds wake_hold() const override { return FdWake::k_burst; }
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) override {
        return test::wait_until(done, limit);
    }

private:
    struct Shown {
        Window handle;
        std::string later;
    };
    TestDisplay x;
    std::map<WindowId, Shown> windows_;
    WindowId next_ = 0;
};

INSTANTIATE_TEST_SUITE_P(X11, ForegroundProbeContract,
                         ::testing::Values(ProbeBackend{"X11", [] { return std::make_unique<X11Desk>(); }}),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(X11, ProbeWakeContract,
                         ::testing::Values(ProbeBackend{"X11", [] { return std::make_unique<X11Desk>(); }}),
                         backend_name);

}  // namespace
}  // namespace test

namespace {

using test::TestDisplay;

class ForegroundX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(x.get(), nullptr) << "no X display; run under scripts/with-xvfb";
        probe = make_foreground_probe();
    }

    // A mapped window with `title` as _NET_WM_NAME, activated by the WM.
    Window show(const std::string& title) {
        const Window w = x.create_window();
        x.set_net_wm_name(w, title);
        EXPECT_TRUE(x.map_and_wait(w));
        EXPECT_TRUE(x.activate(w)) << "window manager did not activate the window";
        return w;
    }

    TestDisplay x;
    std::unique_ptr<ForegroundProbe> probe;
};

TEST_F(ForegroundX11, WmNameOnlyLatin1) {
    const Window w = x.create_window();
    x.set_wm_name(w, XA_STRING,
                  "Gr\xFC\xDF"
                  "e aus K\xF6ln");  // Latin-1 bytes
    ASSERT_TRUE(x.map_and_wait(w));
    ASSERT_TRUE(x.activate(w));
    EXPECT_EQ(probe->foreground_window_title(), "Grüße aus Köln");
}

TEST_F(ForegroundX11, WmNameOnlyCompoundText) {
    std::setlocale(LC_ALL, "C.UTF-8");
    const std::string title = "Grüße – 5 € – Ελληνικά";
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty text{};
    ASSERT_EQ(Xutf8TextListToTextProperty(x.get(), list, 1, XCompoundTextStyle, &text), Success);
    ASSERT_EQ(text.encoding, x.atom("COMPOUND_TEXT"));
    const Window w = x.create_window();
    x.set_wm_name(w, text.encoding, std::string(reinterpret_cast<const char*>(text.value), text.nitems));
    XFree(text.value);
    ASSERT_TRUE(x.map_and_wait(w));
    ASSERT_TRUE(x.activate(w));
    EXPECT_EQ(probe->foreground_window_title(), title);
}

TEST_F(ForegroundX11, NetWmNameWinsOverWmName) {
    const Window w = x.create_window();
    x.set_wm_name(w, XA_STRING, "alt");
    x.set_net_wm_name(w, "neu");
    ASSERT_TRUE(x.map_and_wait(w));
    ASSERT_TRUE(x.activate(w));
    EXPECT_EQ(probe->foreground_window_title(), "neu");
}

TEST_F(ForegroundX11, WindowWithoutAnyTitleIsNone) {
    const Window w = x.create_window();
    ASSERT_TRUE(x.map_and_wait(w));
    ASSERT_TRUE(x.activate(w));
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
}

TEST_F(ForegroundX11, InvalidUtf8IsNone) {
    show("kaputt \xFF\xFE titel");
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    show("\xC3\xA4 overlong \xC0\xAF");
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
}

// The cap in bytes of the property read, beyond the contract's cases: two
// bytes a unit, and what lies after the units kept.
TEST_F(ForegroundX11, LongTitleCutAt255Utf16Units) {
    std::string umlauts;
    for (int i = 0; i < 300; ++i) umlauts += "ä";
    show(umlauts);
    EXPECT_EQ(probe->foreground_window_title(), umlauts.substr(0, 255 * 2));

    // Garbage after the 255 units kept is never looked at (as on Windows).
    show(std::string(260, 'f') + "\xFF");
    EXPECT_EQ(probe->foreground_window_title(), std::string(255, 'f'));
}

// A title is read as a C string, as GetWindowTextW gives it: it ends at its
// first NUL, whichever property carries it and before anything else looks at
// it. What is left may hold line breaks; the app's title key makes them blanks.
TEST_F(ForegroundX11, TitleEndsAtItsFirstNul) {
    using namespace std::string_literals;
    enum class Property { net_wm_name, wm_name_latin1, wm_name_utf8 };
    struct Case {
        const char* what;
        Property property;
        std::string bytes;
        std::optional<std::string> answer;
        std::string key;  // as counted by the app
    };
    const Case cases[] = {
        {"_NET_WM_NAME with LF and NUL", Property::net_wm_name, "Zeile 1\nZeile 2\0versteckt"s, "Zeile 1\nZeile 2",
         "Zeile 1 Zeile 2"},
        {"WM_NAME Latin-1 with LF and NUL", Property::wm_name_latin1, "K\xF6ln\nDom\0versteckt"s, "Köln\nDom",
         "Köln Dom"},
        {"WM_NAME UTF-8 with LF and NUL", Property::wm_name_utf8, "Grüße\n\0versteckt"s, "Grüße\n", "Grüße "},
        {"invalid bytes after the NUL are never read", Property::net_wm_name, "gut\0\xFF\xFE"s, "gut", "gut"},
        {"NUL before the cap", Property::net_wm_name, std::string(10, 'a') + '\0' + std::string(300, 'b'),
         std::string(10, 'a'), std::string(10, 'a')},
        {"NUL first leaves no title", Property::net_wm_name, "\0versteckt"s, std::nullopt, ""},
        {"NUL first in WM_NAME leaves no title", Property::wm_name_latin1, "\0versteckt"s, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Window w = x.create_window();
        switch (c.property) {
            case Property::net_wm_name:
                x.set_net_wm_name(w, c.bytes);
                break;
            case Property::wm_name_latin1:
                x.set_wm_name(w, XA_STRING, c.bytes);
                break;
            case Property::wm_name_utf8:
                x.set_wm_name(w, x.atom("UTF8_STRING"), c.bytes);
                break;
        }
        ASSERT_TRUE(x.map_and_wait(w));
        ASSERT_TRUE(x.activate(w));
        const std::optional<std::string> answer = probe->foreground_window_title();
        EXPECT_EQ(answer, c.answer);
        if (answer) {
            EXPECT_EQ(one_line_title(*answer), c.key);
        }
        XDestroyWindow(x.get(), w);
        XSync(x.get(), False);
    }
}

TEST_F(ForegroundX11, NoActiveWindowIsNone) {
    show("irgendwas");
    x.set_active_window_property(None);
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    x.delete_active_window_property();
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
}

TEST_F(ForegroundX11, ActiveWindowThatVanishedIsNone) {
    const Window w = show("gleich weg");
    ASSERT_EQ(probe->foreground_window_title(), "gleich weg");
    XDestroyWindow(x.get(), w);
    XSync(x.get(), False);
    // Let the window manager finish its own reaction to the destruction, then
    // point the root at the dead window, as a WM that lags behind would.
    test::wait_until([&] { return x.active_window() != w; }, std::chrono::milliseconds(1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int attempt = 0; attempt < 5; ++attempt) {
        x.set_active_window_property(w);
        const auto title = probe->foreground_window_title();
        if (x.active_window() != w) continue;  // the WM wrote in between; again
        EXPECT_EQ(title, std::nullopt);
        // The probe's connection survived the BadWindow and still works.
        show("danach");
        EXPECT_EQ(probe->foreground_window_title(), "danach");
        return;
    }
    FAIL() << "the window manager kept overwriting _NET_ACTIVE_WINDOW";
}

TEST_F(ForegroundX11, WindowsDestroyedWhileBeingReadNeverCrash) {
    // Destroy the active window without waiting, and probe right away: the
    // destruction races the probe's requests. Every answer is a title that
    // existed or none. Before each race the probe must see the window, and
    // after all of them it must still work, or a probe that only ever
    // answered none would pass. The window manager's own window is among
    // those that exist: openbox names it active for a moment when the
    // active one goes.
    std::set<std::string> titles;
    if (const std::string wm = x.window_manager_title(); !wm.empty()) titles.insert(wm);
    int answered = 0;
    for (int i = 0; i < 60; ++i) {
        const std::string title = "Rennen " + std::to_string(i);
        titles.insert(title);
        const Window w = show(title);
        ASSERT_EQ(probe->foreground_window_title(), title);
        XDestroyWindow(x.get(), w);
        XFlush(x.get());
        for (int k = 0; k < 5; ++k) {
            const auto got = probe->foreground_window_title();
            if (got) {
                ++answered;
                EXPECT_TRUE(titles.count(*got)) << *got;
            }
        }
    }
    RecordProperty("racing_probes_with_a_title", answered);
    show("nach dem Rennen");
    EXPECT_EQ(probe->foreground_window_title(), "nach dem Rennen");
}

// The probe wakes the frame loop when the window in front changes or its
// title does, and only then reports a change pending; a window behind
// renaming itself is none of its business, nor is the one that was in front
// before. (The wake taken back is part of the contract.)
TEST_F(ForegroundX11, WakesOnActivationAndOnTheActiveTitleOnly) {
    std::atomic<int> wakes{0};
    probe->wake_on_change([&] { ++wakes; });
    const Window a = show("Vorne");
    const Window b = show("Hinten");
    ASSERT_TRUE(x.activate(a));
    EXPECT_EQ(probe->foreground_window_title(), "Vorne");
    EXPECT_FALSE(probe->change_pending());

    // A background window's new name: no change pending.
    x.set_net_wm_name(b, "Hinten, umbenannt");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(probe->change_pending());

    int before = wakes;
    ASSERT_TRUE(x.activate(b));
    EXPECT_TRUE(test::wait_until([&] { return wakes > before; })) << "no wake on activation";
    EXPECT_TRUE(probe->change_pending());
    EXPECT_EQ(probe->foreground_window_title(), "Hinten, umbenannt");
    EXPECT_FALSE(probe->change_pending());

    // The window now in front renames itself: a wake, and the new name.
    before = wakes;
    x.set_net_wm_name(b, "Hinten, Tab 2");
    EXPECT_TRUE(test::wait_until([&] { return wakes > before; })) << "no wake on the title";
    EXPECT_TRUE(probe->change_pending());
    EXPECT_EQ(probe->foreground_window_title(), "Hinten, Tab 2");

    // The one before is no longer listened to.
    x.set_net_wm_name(a, "Vorne, nicht mehr");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(probe->change_pending());

    // The window in front goes: a change, and no title of it remains.
    XDestroyWindow(x.get(), b);
    XSync(x.get(), False);
    EXPECT_TRUE(test::wait_until([&] { return probe->change_pending(); }));
    EXPECT_NE(probe->foreground_window_title(), "Hinten, Tab 2");

    probe->wake_on_change({});
}

TEST(ForegroundX11NoDisplay, AlwaysNone) {
    const char* saved = std::getenv("DISPLAY");
    const std::string old = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":4711", 1);  // nothing listens there
    auto probe = make_foreground_probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    if (saved != nullptr) setenv("DISPLAY", old.c_str(), 1);
}

}  // namespace
}  // namespace fok
