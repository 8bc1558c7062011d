// The rule that picks the Wayland sources or X11 from what the session offers.
#include <gtest/gtest.h>

#include <set>
#include <string>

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

WaylandSession with(WaylandSession s, bool WaylandSession::*field) {
    s.*field = true;
    return s;
}

// What KWin and GNOME Shell offer a client: no foreign toplevels; KWin has
// the idle protocols, GNOME Shell neither.
constexpr WaylandSession k_kwin{true, true, false, true, true, true, false, GnomeExtension::not_installed};
constexpr WaylandSession k_gnome{true, true, false, false, true, false, true, GnomeExtension::answering};

TEST(BackendRule, TakesTheSessionsOwnSourcesOnlyWithEverythingTheyNeed) {
    const Case cases[] = {
        {"plain X11 session", WaylandSession{}, DesktopBackend::x11, false},
        {"X11 session, even if the rest looked fine", without(&WaylandSession::display_named), DesktopBackend::x11,
         false},
        {"compositor unreachable", without(&WaylandSession::connected), DesktopBackend::x11, true},
        {"no foreign toplevels", without(&WaylandSession::foreign_toplevels), DesktopBackend::x11, true},
        {"no idle notification", without(&WaylandSession::idle_notifier), DesktopBackend::x11, true},
        {"no seat", without(&WaylandSession::seat), DesktopBackend::x11, true},
        {"everything offered", k_complete, DesktopBackend::wayland, false},
        {"wlroots protocols win over a KWin on the bus", with(k_complete, &WaylandSession::kwin),
         DesktopBackend::wayland, false},
        {"KWin", k_kwin, DesktopBackend::kde, false},
        {"KWin without idle notification",
         [] {
             WaylandSession s = k_kwin;
             s.idle_notifier = false;
             return s;
         }(),
         DesktopBackend::x11, true},
        {"GNOME Shell with our extension", k_gnome, DesktopBackend::gnome, false},
        {"GNOME Shell without it",
         [] {
             WaylandSession s = k_gnome;
             s.gnome_extension = GnomeExtension::off;
             return s;
         }(),
         DesktopBackend::gnome, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BackendChoice choice = choose_linux_backend(c.session);
        EXPECT_EQ(choice.backend, c.backend);
        EXPECT_EQ(!choice.fallback_note.empty(), c.says_why) << choice.fallback_note;
    }
}

TEST(BackendRule, MissingGnomeExtensionSaysHowToEnableIt) {
    WaylandSession s = k_gnome;
    s.gnome_extension = GnomeExtension::off;
    const std::string note = choose_linux_backend(s).fallback_note;
    EXPECT_NE(note.find("gnome-extensions enable fokulator@fokulator"), std::string::npos) << note;
}

// Each state of the extension keeps GNOME's way (titles come once it
// answers) and tells the user the one thing that helps.
TEST(BackendRule, EachStateOfTheGnomeExtensionSaysWhatHelps) {
    const struct {
        GnomeExtension state;
        const char* says;  // empty: nothing is said
    } cases[] = {
        {GnomeExtension::answering, ""},
        {GnomeExtension::off, "Einschalten mit: gnome-extensions enable fokulator@fokulator"},
        {GnomeExtension::not_installed, "ist nicht installiert"},
        {GnomeExtension::installed_after_login, "nach einer neuen Anmeldung lädt"},
        {GnomeExtension::out_of_date, "passt nicht zu dieser GNOME-Version"},
        {GnomeExtension::error, "gnome-extensions info fokulator@fokulator"},
    };
    std::set<std::string> notes;
    for (const auto& c : cases) {
        WaylandSession s = k_gnome;
        s.gnome_extension = c.state;
        const BackendChoice choice = choose_linux_backend(s);
        SCOPED_TRACE(choice.fallback_note);
        EXPECT_EQ(choice.backend, DesktopBackend::gnome);
        if (*c.says == '\0') {
            EXPECT_EQ(choice.fallback_note, "");
        } else {
            EXPECT_NE(choice.fallback_note.find(c.says), std::string::npos);
            EXPECT_NE(choice.fallback_note.find("Fenstertitel bleiben unbekannt"), std::string::npos);
        }
        notes.insert(choice.fallback_note);
    }
    EXPECT_EQ(notes.size(), std::size(cases)) << "two states say the same";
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
