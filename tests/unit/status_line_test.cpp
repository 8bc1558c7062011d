// The status line's five seconds, against a GUI clock the test sets.
#include "app/status_line.h"

#include "support/fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST_F(StatusExpiry, GoesAtFiveSecondsWithARepaint) {
    struct Case {
        const char* name;
        double after;  // GUI seconds since the message was set
        bool shown;
    };
    const Case cases[] = {
        {"at once", 0.0, true},      {"4.9 s", 4.9, true},  {"just before 5 s", 4.999999, true},
        {"exactly 5 s", 5.0, false}, {"5.1 s", 5.1, false}, {"long after", 3600.0, false},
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
    gui.now += 5.0;
    expire_status(app, gui);
    const int repaints = gui.repaints;
    gui.now += 1.0;
    expire_status(app, gui);
    EXPECT_FALSE(app.status_message);
    EXPECT_EQ(gui.repaints, repaints);
}

TEST_F(StatusExpiry, ANewMessageRestartsTheFiveSeconds) {
    set_status(app, "Erste", gui);
    gui.now += 3.0;
    expire_status(app, gui);
    set_status(app, "Zweite", gui);
    gui.now += 2.5;  // 5.5 s after the first message
    expire_status(app, gui);
    EXPECT_EQ(app.status_message, "Zweite");
    gui.now += 2.4;  // 4.9 s after the second
    expire_status(app, gui);
    EXPECT_EQ(app.status_message, "Zweite");
    gui.now += 0.1;
    expire_status(app, gui);
    EXPECT_FALSE(app.status_message);
}

}  // namespace
}  // namespace fok
