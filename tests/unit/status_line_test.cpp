// The status line's time (`k_status_seconds`) and its waiting notes, against a GUI clock
// the test sets.
#include "app/widgets/status_line.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace fok {
namespace {

using test::FakeSeams;

using test::FakeGui;

class StatusExpiry : public ::testing::Test {
protected:
    FakeSeams fakes;
    ActivityApp app{fakes.seams()};
    FakeGui gui = started_gui();

    static FakeGui started_gui() {
        FakeGui g;
        g.now = 100.0;  // well into the run, as a real status would be
        return g;
    }
};

TEST_F(StatusExpiry, GoesAtItsTimeWithARepaint) {
    struct Case {
        const char* name;
        double after;  // GUI seconds since the message was set
        bool shown;
    };
    const Case cases[] = {
        {"at once", 0.0, true},
        {"a tenth of a second before its time", k_status_seconds - 0.1, true},
        {"just before its time", k_status_seconds - 1e-6, true},
        {"exactly its time", k_status_seconds, false},
        {"a tenth of a second after its time", k_status_seconds + 0.1, false},
        {"an hour after its time", k_status_seconds + 3600.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui.now = 100.0;
        set_status(app, "Hallo", gui);
        ASSERT_EQ(app.status_time, 100.0);
        const int repaints = gui.repaints;
        gui.now = 100.0 + c.after;
        expire_status(app, gui);
        EXPECT_EQ(app.status_message, c.shown ? std::optional<std::string>("Hallo") : std::nullopt);
        EXPECT_EQ(app.status_time.has_value(), c.shown);
        // A repaint only when the message went, so it leaves the screen then.
        EXPECT_EQ(gui.repaints - repaints, c.shown ? 0 : 1);
    }
}

TEST_F(StatusExpiry, NothingToDoWithoutAMessage) {
    expire_status(app, gui);
    gui.now += 3600.0;
    expire_status(app, gui);
    EXPECT_FALSE(app.status_message);
    EXPECT_FALSE(app.status_time);
    EXPECT_EQ(gui.repaints, 0);
}

TEST_F(StatusExpiry, GoesOnceAndAsksOnce) {
    set_status(app, "Hallo", gui);
    gui.now += k_status_seconds;
    expire_status(app, gui);
    const int repaints = gui.repaints;
    gui.now += 1.0;
    expire_status(app, gui);
    EXPECT_FALSE(app.status_message);
    EXPECT_EQ(gui.repaints, repaints);
}

// In eighths of the time, exact in binary, so that the last step lands on it.
TEST_F(StatusExpiry, ANewMessageRestartsItsTime) {
    const double eighth = k_status_seconds / 8;
    set_status(app, "Erste", gui);
    gui.now += 5 * eighth;
    expire_status(app, gui);
    set_status(app, "Zweite", gui);
    gui.now += 4 * eighth;  // past the first message's time
    expire_status(app, gui);
    EXPECT_EQ(app.status_message, "Zweite");
    gui.now += 3 * eighth;  // an eighth before the second's
    expire_status(app, gui);
    EXPECT_EQ(app.status_message, "Zweite");
    gui.now += eighth;
    expire_status(app, gui);
    EXPECT_FALSE(app.status_message);
}

// ---------------------------------------------------------------- waiting notes

class StatusNotes : public StatusExpiry {
protected:
    // A frame step that is exact in binary, so that the expiry falls on a
    // step and the times below can be compared closely.
    static constexpr double k_status_step = k_status_seconds / 8;

    // Runs the clock in steps of `step` for `span` seconds, expiring as the
    // top bar does each frame, and records each message as it takes the line
    // with the GUI time it came at.
    struct Shown {
        std::string text;
        double at;
    };
    std::vector<Shown> run(double span, double step) {
        std::vector<Shown> shown;
        if (app.status_message) shown.push_back({*app.status_message, gui.now});
        const double end = gui.now + span;
        while (gui.now < end) {
            gui.now += step;
            const std::optional<std::string> before = app.status_message;
            const std::optional<double> since = app.status_time;
            expire_status(app, gui);
            if (app.status_message && (app.status_message != before || app.status_time != since)) {
                shown.push_back({*app.status_message, gui.now});
            }
        }
        return shown;
    }
};

TEST_F(StatusNotes, ANoteOnAFreeLineShowsAtOnce) {
    const int repaints = gui.repaints;
    queue_status(app, "Hinweis", gui);
    EXPECT_EQ(app.status_message, "Hinweis");
    EXPECT_EQ(app.status_time, gui.now);
    EXPECT_GT(gui.repaints, repaints);
    EXPECT_TRUE(app.status_waiting.empty());
}

// Notes that come together (in one frame) are each shown for the whole time,
// in the order they came, each right when the one before has had its time.
TEST_F(StatusNotes, NotesInOneFrameShowOneAfterTheOther) {
    queue_status(app, "Erste", gui);
    queue_status(app, "Zweite", gui);
    queue_status(app, "Dritte", gui);
    EXPECT_EQ(app.status_message, "Erste");
    const double start = gui.now;
    const std::vector<Shown> shown = run(4 * k_status_seconds, k_status_step);
    ASSERT_EQ(shown.size(), 3u);
    const char* order[] = {"Erste", "Zweite", "Dritte"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(shown[i].text, order[i]);
        EXPECT_NEAR(shown[i].at, start + static_cast<double>(i) * k_status_seconds, 1e-9);
    }
    EXPECT_FALSE(app.status_message);
    EXPECT_TRUE(app.status_waiting.empty());
}

// A note that comes while a message is showing does not cut it short; the
// waiting note takes the line exactly when that one goes, with a repaint.
TEST_F(StatusNotes, ANoteWaitsForTheShownMessagesFullTime) {
    set_status(app, "Gespeichert", gui);
    const double set_at = gui.now;
    gui.now += k_status_seconds / 2;
    queue_status(app, "Hinweis", gui);
    EXPECT_EQ(app.status_message, "Gespeichert");
    EXPECT_EQ(app.status_time, set_at);
    gui.now = set_at + k_status_seconds - 1e-6;
    expire_status(app, gui);
    EXPECT_EQ(app.status_message, "Gespeichert");
    const int repaints = gui.repaints;
    gui.now = set_at + k_status_seconds;
    expire_status(app, gui);
    EXPECT_EQ(app.status_message, "Hinweis");
    EXPECT_EQ(app.status_time, gui.now);  // its own full time from now
    EXPECT_EQ(gui.repaints - repaints, 1);
}

// The user's own click is answered at once; the note it cut short is shown
// again in full afterwards, before notes that came later.
TEST_F(StatusNotes, TheUsersActionReplacesAtOnceAndTheNoteComesBack) {
    queue_status(app, "Bericht verschoben", gui);
    queue_status(app, "Später", gui);
    gui.now += k_status_seconds / 5;
    set_status(app, "Speichern abgebrochen.", gui);
    EXPECT_EQ(app.status_message, "Speichern abgebrochen.");
    const std::vector<Shown> shown = run(4 * k_status_seconds, k_status_step);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Speichern abgebrochen.");
    EXPECT_EQ(shown[1].text, "Bericht verschoben");
    EXPECT_EQ(shown[2].text, "Später");
    EXPECT_NEAR(shown[2].at - shown[1].at, k_status_seconds, 1e-9);
}

// A message the user's own action set is not a note: the next answer to the
// user replaces it as before, and it never comes back.
TEST_F(StatusNotes, TheUsersOwnMessagesStillReplaceEachOther) {
    set_status(app, "Erste", gui);
    gui.now += k_status_seconds / 5;
    set_status(app, "Zweite", gui);
    EXPECT_TRUE(app.status_waiting.empty());
    const std::vector<Shown> shown = run(3 * k_status_seconds, k_status_step);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Zweite");
}

// A note that has had its full time is done: a click after it does not
// bring it back.
TEST_F(StatusNotes, ANoteShownInFullIsNotRepeated) {
    queue_status(app, "Hinweis", gui);
    queue_status(app, "Zweiter", gui);
    gui.now += k_status_seconds;
    expire_status(app, gui);
    ASSERT_EQ(app.status_message, "Zweiter");
    gui.now += k_status_seconds;
    set_status(app, "Klick", gui);  // "Zweiter" had its time already
    EXPECT_TRUE(app.status_waiting.empty());
}

// A message whose time is up holds no note back, even before the top bar
// has had a frame to take it away.
TEST_F(StatusNotes, AMessageWhoseTimeIsUpHoldsNothing) {
    set_status(app, "Alt", gui);
    gui.now += k_status_seconds;
    queue_status(app, "Hinweis", gui);
    EXPECT_EQ(app.status_message, "Hinweis");
    EXPECT_EQ(app.status_time, gui.now);
    EXPECT_TRUE(app.status_waiting.empty());
}

TEST_F(StatusNotes, TheSameNoteWaitsOnce) {
    queue_status(app, "Erste", gui);
    queue_status(app, "Erste", gui);
    queue_status(app, "Zweite", gui);
    queue_status(app, "Zweite", gui);
    EXPECT_EQ(app.status_waiting, (std::deque<std::string>{"Zweite"}));
}

// A source that keeps talking cannot grow the queue without end; the newest
// notes are the ones kept.
TEST_F(StatusNotes, TheQueueIsBounded) {
    queue_status(app, "Zeigt", gui);
    for (std::size_t i = 0; i < 3 * k_status_waiting_limit; ++i) queue_status(app, std::to_string(i), gui);
    ASSERT_EQ(app.status_waiting.size(), k_status_waiting_limit);
    EXPECT_EQ(app.status_waiting.back(), std::to_string(3 * k_status_waiting_limit - 1));
    EXPECT_EQ(app.status_waiting.front(), std::to_string(2 * k_status_waiting_limit));
}

TEST_F(StatusNotes, DueInCountsDownToTheChange) {
    EXPECT_FALSE(status_due_in(app, gui));
    queue_status(app, "Hinweis", gui);
    EXPECT_DOUBLE_EQ(*status_due_in(app, gui), k_status_seconds);
    gui.now += k_status_seconds * 0.75;
    EXPECT_DOUBLE_EQ(*status_due_in(app, gui), k_status_seconds * 0.25);
    gui.now += k_status_seconds;  // a late frame: due now, never negative
    EXPECT_EQ(*status_due_in(app, gui), 0.0);
}

}  // namespace
}  // namespace fok
