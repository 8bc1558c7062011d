// The cases every real foreground probe must pass, run on each backend's
// desk (see probe_contract.h). Readings are compared with what the window
// was given, never with what the probe said before.
#include "support/probe_contract.h"

#include <string>
#include <vector>

namespace fok::test {
namespace {

using namespace std::chrono_literals;

std::string shown(const std::optional<std::string>& title) {
    return title ? "\"" + *title + "\"" : "none";
}

}  // namespace

void ForegroundProbeContract::SetUp() {
    desk = GetParam().make_desk();
    ASSERT_NE(desk, nullptr);
    const std::string missing = desk->missing();
    ASSERT_TRUE(missing.empty()) << missing;
    probe = desk->make_probe();
    ASSERT_NE(probe, nullptr) << "the desktop refused the probe";
    // Windows of an earlier test may still be on their way out.
    ASSERT_TRUE(desk->wait_until([&] { return probe->foreground_window_title() == std::nullopt; }))
        << "a window is still in front: " << answer();
}

void ForegroundProbeContract::TearDown() {
    // A case that failed half-way may have left its wake in place.
    if (probe) probe->wake_on_change({});
    probe.reset();
    desk.reset();
}

::testing::AssertionResult ForegroundProbeContract::answers(const std::optional<std::string>& expected) {
    std::optional<std::string> got = probe->foreground_window_title();
    if (got == expected) return ::testing::AssertionSuccess();
    if (desk->answers_at_once()) {
        return ::testing::AssertionFailure() << "the first reading was " << shown(got) << ", not " << shown(expected);
    }
    if (desk->wait_until([&] {
            got = probe->foreground_window_title();
            return got == expected;
        })) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the probe answered " << shown(got) << ", not " << shown(expected);
}

::testing::AssertionResult ForegroundProbeContract::keeps_answering(const std::optional<std::string>& expected,
                                                                    std::chrono::milliseconds span) {
    std::optional<std::string> got;
    if (desk->wait_until(
            [&] {
                got = probe->foreground_window_title();
                return got != expected;
            },
            span)) {
        return ::testing::AssertionFailure()
               << "the probe answered " << shown(got) << " instead of " << shown(expected);
    }
    return ::testing::AssertionSuccess();
}

std::string ForegroundProbeContract::answer() {
    return shown(probe->foreground_window_title());
}

TEST_P(ForegroundProbeContract, TitlesAsTheWindowSetsThem) {
    // A title keeps at most 255 UTF-16 units, as on Windows; an emoji (two
    // units) that does not fit whole goes.
    const struct {
        std::string title;
        std::string expected;
    } cases[] = {
        {"Grüße aus Köln – ÄÖÜ äöü ß", "Grüße aus Köln – ÄÖÜ äöü ß"},
        {"Pause 😴💤 – fertig 🎉", "Pause 😴💤 – fertig 🎉"},
        {"Größe 😀 Tabelle", "Größe 😀 Tabelle"},
        {"Größe – Übersicht 😀 Ärger", "Größe – Übersicht 😀 Ärger"},
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(254, 'x') + "😀 Rest", std::string(254, 'x')},
        {std::string(253, 'd') + "😀" + std::string(45, 'e'), std::string(253, 'd') + "😀"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Something else in front first, so that a window whose title reads
        // the same as the one before still has to be read.
        const auto before = desk->open("Davor");
        ASSERT_TRUE(answers("Davor"));
        const auto window = desk->open(c.title);
        ASSERT_GE(window, 0);
        EXPECT_TRUE(answers(c.expected));
        EXPECT_TRUE(desk->close(window));
        EXPECT_TRUE(desk->close(before));
        ASSERT_TRUE(answers(std::nullopt));
    }
}

TEST_P(ForegroundProbeContract, AWindowWithoutATitleIsNone) {
    if (const char* why = desk->cannot_open_untitled()) GTEST_SKIP() << why;
    desk->open("Davor");
    ASSERT_TRUE(answers("Davor"));
    ASSERT_GE(desk->open(""), 0);
    EXPECT_TRUE(answers(std::nullopt));
    // Not a moment between two windows: none while the window is in front.
    EXPECT_TRUE(keeps_answering(std::nullopt, 500ms));
}

TEST_P(ForegroundProbeContract, FollowsFocusBetweenTwoWindows) {
    const auto a = desk->open("Fenster A");
    ASSERT_TRUE(answers("Fenster A"));
    const auto b = desk->open("Fenster B");
    ASSERT_TRUE(answers("Fenster B"));
    ASSERT_TRUE(desk->activate(a));
    EXPECT_TRUE(answers("Fenster A"));
    ASSERT_TRUE(desk->activate(b));
    EXPECT_TRUE(answers("Fenster B"));
}

TEST_P(ForegroundProbeContract, TitleChangeOfTheWindowInFrontIsSeen) {
    const auto window = desk->open("Tab 1", "Tab 2 – ä 🎉");
    ASSERT_TRUE(answers("Tab 1"));
    ASSERT_TRUE(desk->retitle(window));
    EXPECT_TRUE(answers("Tab 2 – ä 🎉"));
}

TEST_P(ForegroundProbeContract, TitleChangeIsSeenAfterTheFocusCameBack) {
    // Whatever the probe follows of the window in front, it follows it
    // again once that window had the front, lost it and has it again.
    const auto first = desk->open("Zurück", "Zurück neu");
    ASSERT_TRUE(answers("Zurück"));
    desk->open("Dazwischen");
    ASSERT_TRUE(answers("Dazwischen"));
    ASSERT_TRUE(desk->activate(first));
    ASSERT_TRUE(answers("Zurück"));
    ASSERT_TRUE(desk->retitle(first));
    EXPECT_TRUE(answers("Zurück neu"));
}

TEST_P(ForegroundProbeContract, TitleChangeOfAWindowBehindIsNotTheAnswer) {
    if (const char* why = desk->cannot_tell_a_title_change_behind()) GTEST_SKIP() << why;
    const auto behind = desk->open("Hinten", "Hinten neu");
    ASSERT_TRUE(answers("Hinten"));
    desk->open("Vorne");
    ASSERT_TRUE(answers("Vorne"));
    ASSERT_TRUE(desk->retitle(behind)) << "the window behind did not change its title";
    // A wrong answer would follow the desktop's news of the title at once.
    EXPECT_TRUE(keeps_answering("Vorne", 500ms));
    ASSERT_TRUE(desk->activate(behind));
    EXPECT_TRUE(answers("Hinten neu"));
}

TEST_P(ForegroundProbeContract, ClosingTheWindowInFrontHandsOverToTheOtherOrNone) {
    const auto stays = desk->open("Bleibt");
    ASSERT_TRUE(answers("Bleibt"));
    const auto goes = desk->open("Geht");
    ASSERT_TRUE(answers("Geht"));
    ASSERT_TRUE(desk->close(goes));
    EXPECT_TRUE(answers("Bleibt"));
    ASSERT_TRUE(desk->close(stays));
    EXPECT_TRUE(answers(std::nullopt));
}

TEST_P(ForegroundProbeContract, NoWindowIsNone) {
    // SetUp waited for none; it must also be what a fresh probe says at once.
    const auto fresh = desk->make_probe();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->foreground_window_title(), std::nullopt);
}

TEST_P(ForegroundProbeContract, AFreshProbeKnowsTheTitleAtItsFirstReading) {
    desk->open("Gleich da");
    ASSERT_TRUE(answers("Gleich da"));
    const auto fresh = desk->make_probe();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->foreground_window_title(), "Gleich da");
}

// News of a switch wakes the frame loop, and the change stays pending until
// the probe has answered it; once the wake is taken back, nothing calls it.
TEST_P(ForegroundProbeContract, ASwitchWakesAndIsPendingUntilRead) {
    const auto a = desk->open("Fenster A");
    ASSERT_TRUE(answers("Fenster A"));
    count_wakes();
    EXPECT_FALSE(probe->change_pending());

    const struct {
        const char* what;
        std::function<ProbeDesk::WindowId()> step;
        const char* title;
    } switches[] = {
        {"a new window in front", [&] { return desk->open("Fenster B"); }, "Fenster B"},
        {"the other one activated", [&] { return desk->activate(a) ? a : -1; }, "Fenster A"},
    };
    ProbeDesk::WindowId b = -1;
    for (const auto& s : switches) {
        SCOPED_TRACE(s.what);
        const int before = wakes;
        const auto window = s.step();
        ASSERT_GE(window, 0);
        if (window != a) b = window;
        EXPECT_TRUE(desk->wait_until([&] { return wakes > before; })) << "no wake";
        EXPECT_TRUE(desk->wait_until([&] { return probe->change_pending(); }));
        EXPECT_EQ(probe->foreground_window_title(), s.title);
        EXPECT_FALSE(probe->change_pending());
    }

    probe->wake_on_change({});
    const int before = wakes;
    ASSERT_TRUE(desk->activate(b));
    EXPECT_TRUE(answers("Fenster B"));
    desk->pass(300ms);
    EXPECT_EQ(wakes, before) << "woke after the wake was taken back";
}

TEST_P(ForegroundProbeContract, ATitleChangeInFrontWakes) {
    if (const char* why = desk->title_changes_do_not_wake()) GTEST_SKIP() << why;
    const auto window = desk->open("Tab 1", "Tab 2 – ä 🎉");
    ASSERT_TRUE(answers("Tab 1"));
    count_wakes();
    EXPECT_FALSE(probe->change_pending());
    ASSERT_TRUE(desk->retitle(window));
    EXPECT_TRUE(desk->wait_until([&] { return wakes > 0; })) << "no wake";
    EXPECT_TRUE(desk->wait_until([&] { return probe->change_pending(); }));
    EXPECT_EQ(probe->foreground_window_title(), "Tab 2 – ä 🎉");
    EXPECT_FALSE(probe->change_pending());
    probe->wake_on_change({});
}

namespace {

// How far news of the desktop's, or an answer to the probe, travels at
// most on a loaded test machine before the probe's descriptor shows it.
constexpr auto k_delivery = 200ms;
// Readings of a quiet desktop in one case: each would wake once were the
// probe's own traffic taken for news.
constexpr int k_quiet_readings = 8;

}  // namespace

std::chrono::milliseconds ProbeWakeContract::between_readings() const {
    return desk->wake_hold() + k_delivery;
}

void ProbeWakeContract::read_as_the_loop(int readings) {
    for (int i = 0; i < readings; ++i) {
        probe->change_pending();
        probe->foreground_window_title();
        desk->pass(between_readings());
    }
}

TEST_P(ProbeWakeContract, AQuietDesktopWakesNothing) {
    desk->open("Ruhig");
    ASSERT_TRUE(answers("Ruhig"));
    // What the opening brought is read before the count starts.
    read_as_the_loop(2);
    count_wakes();
    read_as_the_loop(k_quiet_readings);
    EXPECT_EQ(wakes, 0) << "woke " << wakes << " times in " << k_quiet_readings << " readings of a quiet desktop";
    EXPECT_FALSE(probe->change_pending());
    EXPECT_EQ(probe->foreground_window_title(), "Ruhig");
}

TEST_P(ProbeWakeContract, EachSwitchWakesOnce) {
    const auto a = desk->open("Fenster A");
    ASSERT_TRUE(answers("Fenster A"));
    read_as_the_loop(2);
    count_wakes();
    ProbeDesk::WindowId b = -1;
    const struct {
        const char* what;
        std::function<bool()> step;
        const char* title;
    } switches[] = {
        {"a new window in front", [&] { return (b = desk->open("Fenster B")) >= 0; }, "Fenster B"},
        {"the other one activated", [&] { return desk->activate(a); }, "Fenster A"},
        {"back again", [&] { return desk->activate(b); }, "Fenster B"},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.what);
        const int before = wakes;
        ASSERT_TRUE(s.step());
        ASSERT_TRUE(desk->wait_until([&] { return wakes > before; })) << "no wake";
        // The loop's frame for the wake, then its poll of the title.
        EXPECT_TRUE(probe->change_pending());
        desk->pass(between_readings());
        EXPECT_EQ(probe->foreground_window_title(), s.title);
        read_as_the_loop(k_quiet_readings / 2);
        EXPECT_EQ(wakes, before + 1) << "one switch woke the loop " << wakes - before << " times";
    }
}

// The loop that was woken reads at its next poll whatever came meanwhile:
// more news before that reading wakes it no more.
TEST_P(ProbeWakeContract, SwitchesBeforeTheLoopReadsWakeItOnce) {
    const auto a = desk->open("Fenster A");
    ASSERT_TRUE(answers("Fenster A"));
    const auto b = desk->open("Fenster B");
    ASSERT_TRUE(answers("Fenster B"));
    read_as_the_loop(2);
    count_wakes();
    ASSERT_TRUE(desk->activate(a));
    ASSERT_TRUE(desk->wait_until([&] { return wakes > 0; })) << "no wake";
    for (const auto window : {b, a}) {
        ASSERT_TRUE(desk->activate(window));
        desk->pass(between_readings());
    }
    EXPECT_EQ(wakes, 1) << "three switches before a reading woke the loop " << wakes << " times";
    EXPECT_TRUE(probe->change_pending());
    EXPECT_TRUE(answers("Fenster A"));
    // The reading ends the quiet: the next switch wakes again.
    read_as_the_loop(1);
    ASSERT_TRUE(desk->activate(b));
    EXPECT_TRUE(desk->wait_until([&] { return wakes > 1; })) << "no wake after the reading";
    EXPECT_TRUE(answers("Fenster B"));
    read_as_the_loop(2);
    EXPECT_EQ(wakes, 2);
}

TEST_P(ProbeWakeContract, ATitleChangeInFrontWakesOnce) {
    if (const char* why = desk->title_changes_do_not_wake()) GTEST_SKIP() << why;
    const auto window = desk->open("Tab 1", "Tab 2");
    ASSERT_TRUE(answers("Tab 1"));
    read_as_the_loop(2);
    count_wakes();
    ASSERT_TRUE(desk->retitle(window));
    ASSERT_TRUE(desk->wait_until([&] { return wakes > 0; })) << "no wake";
    EXPECT_TRUE(probe->change_pending());
    desk->pass(between_readings());
    EXPECT_EQ(probe->foreground_window_title(), "Tab 2");
    read_as_the_loop(k_quiet_readings / 2);
    EXPECT_EQ(wakes, 1) << "one title change woke the loop " << wakes << " times";
}

}  // namespace fok::test
