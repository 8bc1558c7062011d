// The table of Linux backends and the rule that walks it to pick the Wayland
// sources or X11 from what the session offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/backend_rule.h"

namespace fok {
namespace {

// What a wlroots compositor such as sway offers a client.
constexpr WaylandSession k_wlroots{
    .display_named = true, .connected = true, .foreign_toplevels = true, .idle_notifier = true, .seat = true};
// KWin and GNOME Shell name no foreign toplevels; KWin has the idle
// protocols, GNOME Shell neither.
constexpr WaylandSession k_kwin{
    .display_named = true, .connected = true, .idle_notifier = true, .seat = true, .kwin = true};
constexpr WaylandSession k_gnome{.display_named = true,
                                 .connected = true,
                                 .seat = true,
                                 .gnome_shell = true,
                                 .gnome_extension = GnomeExtension::answering};
// A compositor that offers none of what we read (weston, say).
constexpr WaylandSession k_bare_wayland{.display_named = true, .connected = true, .seat = true};
constexpr WaylandSession k_unreachable{.display_named = true};
constexpr WaylandSession k_plain_x11{};

WaylandSession without(WaylandSession s, bool WaylandSession::*field) {
    s.*field = false;
    return s;
}

WaylandSession with(WaylandSession s, bool WaylandSession::*field) {
    s.*field = true;
    return s;
}

WaylandSession with(WaylandSession s, GnomeExtension state) {
    s.gnome_extension = state;
    return s;
}

// Every value of the enum: they count up from 0, and desktop_backend_name
// names each (the build fails where its switch lacks one).
std::vector<DesktopBackend> all_backends() {
    std::vector<DesktopBackend> all;
    for (int i = 0; !desktop_backend_name(static_cast<DesktopBackend>(i)).empty(); ++i) {
        all.push_back(static_cast<DesktopBackend>(i));
    }
    return all;
}

// Whether Linux has the backend. A new backend is placed here first: with
// -Wswitch-enum the build fails until it is.
bool on_linux(DesktopBackend backend) {
    switch (backend) {
        case DesktopBackend::x11:
        case DesktopBackend::wayland:
        case DesktopBackend::kde:
        case DesktopBackend::gnome:
            return true;
        case DesktopBackend::win32:
            return false;
    }
    return false;
}

TEST(BackendRule, TakesTheSessionsOwnSourcesOnlyWithEverythingTheyNeed) {
    const struct {
        const char* what;
        WaylandSession session;
        DesktopBackend backend;
        bool says_why;
    } cases[] = {
        {"plain X11 session", k_plain_x11, DesktopBackend::x11, false},
        {"X11 session, even if the rest looked fine", without(k_wlroots, &WaylandSession::display_named),
         DesktopBackend::x11, false},
        {"compositor unreachable", without(k_wlroots, &WaylandSession::connected), DesktopBackend::x11, true},
        {"no foreign toplevels", without(k_wlroots, &WaylandSession::foreign_toplevels), DesktopBackend::x11, true},
        {"no idle notification", without(k_wlroots, &WaylandSession::idle_notifier), DesktopBackend::x11, true},
        {"no seat", without(k_wlroots, &WaylandSession::seat), DesktopBackend::x11, true},
        {"everything offered", k_wlroots, DesktopBackend::wayland, false},
        {"wlroots protocols win over a KWin on the bus", with(k_wlroots, &WaylandSession::kwin),
         DesktopBackend::wayland, false},
        {"KWin", k_kwin, DesktopBackend::kde, false},
        {"KWin without idle notification", without(k_kwin, &WaylandSession::idle_notifier), DesktopBackend::x11, true},
        {"GNOME Shell with our extension", k_gnome, DesktopBackend::gnome, false},
        {"GNOME Shell without it", with(k_gnome, GnomeExtension::off), DesktopBackend::gnome, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BackendChoice choice = choose_linux_backend(c.session);
        EXPECT_EQ(choice.backend, c.backend);
        EXPECT_EQ(!choice.fallback_note.empty(), c.says_why) << choice.fallback_note;
    }
}

TEST(BackendRule, MissingGnomeExtensionSaysHowToEnableIt) {
    const std::string note = choose_linux_backend(with(k_gnome, GnomeExtension::off)).fallback_note;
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
        const BackendChoice choice = choose_linux_backend(with(k_gnome, c.state));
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
    const std::string unreachable = choose_linux_backend(k_unreachable).fallback_note;
    const std::string no_title =
        choose_linux_backend(without(k_wlroots, &WaylandSession::foreign_toplevels)).fallback_note;
    const std::string no_idle = choose_linux_backend(without(k_wlroots, &WaylandSession::idle_notifier)).fallback_note;
    EXPECT_NE(unreachable, no_title);
    EXPECT_NE(no_title, no_idle);
    EXPECT_NE(unreachable, no_idle);
}

TEST(BackendTable, HoldsEachLinuxBackendOnceAndNoOther) {
    const auto table = linux_backends();
    const std::vector<DesktopBackend> all = all_backends();
    for (const DesktopBackend backend : all) {
        SCOPED_TRACE(desktop_backend_name(backend));
        const auto entries = std::count_if(table.begin(), table.end(),
                                           [backend](const LinuxBackend& entry) { return entry.backend == backend; });
        EXPECT_EQ(entries, on_linux(backend) ? 1 : 0);
        if (on_linux(backend)) {
            EXPECT_EQ(linux_backend(backend).backend, backend);
        }
    }
    EXPECT_EQ(table.size(), static_cast<std::size_t>(std::count_if(all.begin(), all.end(), on_linux)))
        << "an entry names no backend";
}

// X11 closes the walk: it serves every session and is what every other
// entry falls back to, so its factories never give up and it has nothing
// to fall back on.
TEST(BackendTable, EndsWithX11WhichRecognisesEverySession) {
    const auto table = linux_backends();
    ASSERT_FALSE(table.empty());
    const LinuxBackend& last = table.back();
    EXPECT_EQ(last.backend, DesktopBackend::x11);
    for (const WaylandSession& s : {k_plain_x11, k_unreachable, k_bare_wayland, k_wlroots, k_kwin, k_gnome}) {
        EXPECT_TRUE(last.recognises(s));
    }
    EXPECT_EQ(last.probe_fallback_note, "");
    EXPECT_EQ(last.reader_fallback_note, "");
    for (const LinuxBackend& entry : table.first(table.size() - 1)) {
        SCOPED_TRACE(desktop_backend_name(entry.backend));
        EXPECT_NE(entry.probe_fallback_note, "") << "falls back to X11 without a word";
        EXPECT_NE(entry.reader_fallback_note, "") << "falls back to X11 without a word";
        EXPECT_NE(entry.make_probe, nullptr);
        EXPECT_NE(entry.make_reader, nullptr);
    }
}

// Each entry against each kind of session: an entry that answers for a
// session that is not its own (or misses its own) fails here, even where
// the order of the walk would hide it today.
TEST(BackendTable, EachEntryRecognisesOnlyTheSessionsItServes) {
    using B = DesktopBackend;
    const struct {
        const char* what;
        WaylandSession session;
        std::set<DesktopBackend> recognised_by;
    } cases[] = {
        {"plain X11 session", k_plain_x11, {B::x11}},
        {"compositor unreachable", k_unreachable, {B::x11}},
        {"a compositor offering nothing we read", k_bare_wayland, {B::x11}},
        {"wlroots", k_wlroots, {B::wayland, B::x11}},
        {"wlroots without a seat", without(k_wlroots, &WaylandSession::seat), {B::x11}},
        {"wlroots with a KWin on the bus", with(k_wlroots, &WaylandSession::kwin), {B::wayland, B::kde, B::x11}},
        {"KWin", k_kwin, {B::kde, B::x11}},
        {"KWin without idle notification", without(k_kwin, &WaylandSession::idle_notifier), {B::x11}},
        {"KWin's bus name on an unreachable compositor", without(k_kwin, &WaylandSession::connected), {B::x11}},
        {"GNOME Shell", k_gnome, {B::gnome, B::x11}},
        {"GNOME Shell without our extension", with(k_gnome, GnomeExtension::not_installed), {B::gnome, B::x11}},
        {"GNOME Shell's bus name in an X11 session", without(k_gnome, &WaylandSession::display_named), {B::x11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<DesktopBackend> recognised_by;
        for (const LinuxBackend& entry : linux_backends()) {
            if (entry.recognises(c.session)) recognised_by.insert(entry.backend);
        }
        EXPECT_EQ(recognised_by, c.recognised_by);
        // The walk takes the first that recognises it.
        const auto first = std::find_if(linux_backends().begin(), linux_backends().end(),
                                        [&](const LinuxBackend& entry) { return entry.recognises(c.session); });
        ASSERT_NE(first, linux_backends().end());
        EXPECT_EQ(choose_linux_backend(c.session).backend, first->backend);
    }
}

TEST(BackendNames, ReadAsWordsInAFailure) {
    const std::vector<DesktopBackend> all = all_backends();
    std::set<std::string_view> names;
    for (const DesktopBackend backend : all) names.insert(desktop_backend_name(backend));
    EXPECT_EQ(names.size(), all.size()) << "two backends share a name";
    EXPECT_EQ(::testing::PrintToString(DesktopBackend::kde), "kde");
    EXPECT_EQ(::testing::PrintToString(BackendChoice{DesktopBackend::x11, "Keine Verbindung."}),
              "x11 (\"Keine Verbindung.\")");
    EXPECT_EQ(::testing::PrintToString(BackendChoice{DesktopBackend::gnome, ""}), "gnome (nothing said)");
}

}  // namespace
}  // namespace fok
