// The rule that picks Wayland or X11 from what the session offers.
#include <gtest/gtest.h>

#include "platform/linux/backend_rule.h"

namespace fok {
namespace {

struct Case {
    const char* what;
    WaylandSession session;
    DesktopBackend backend;
    bool says_why;
};

constexpr WaylandSession k_complete{true, true, true, true, true};

WaylandSession without(bool WaylandSession::*field) {
    WaylandSession s = k_complete;
    s.*field = false;
    return s;
}

TEST(BackendRule, TakesWaylandOnlyWithEverythingItNeeds) {
    const Case cases[] = {
        {"plain X11 session", WaylandSession{}, DesktopBackend::x11, false},
        {"X11 session, even if the rest looked fine", without(&WaylandSession::display_named), DesktopBackend::x11,
         false},
        {"compositor unreachable", without(&WaylandSession::connected), DesktopBackend::x11, true},
        {"no foreign toplevels", without(&WaylandSession::foreign_toplevels), DesktopBackend::x11, true},
        {"no idle notification", without(&WaylandSession::idle_notifier), DesktopBackend::x11, true},
        {"no seat", without(&WaylandSession::seat), DesktopBackend::x11, true},
        {"everything offered", k_complete, DesktopBackend::wayland, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BackendChoice choice = choose_linux_backend(c.session);
        EXPECT_EQ(choice.backend, c.backend);
        EXPECT_EQ(!choice.fallback_note.empty(), c.says_why) << choice.fallback_note;
    }
}

TEST(BackendRule, EachMissingPieceHasItsOwnReason) {
    const std::string unreachable = choose_linux_backend(without(&WaylandSession::connected)).fallback_note;
    const std::string no_title = choose_linux_backend(without(&WaylandSession::foreign_toplevels)).fallback_note;
    const std::string no_idle = choose_linux_backend(without(&WaylandSession::idle_notifier)).fallback_note;
    EXPECT_NE(unreachable, no_title);
    EXPECT_NE(no_title, no_idle);
    EXPECT_NE(unreachable, no_idle);
}

}  // namespace
}  // namespace fok
