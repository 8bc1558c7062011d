// What every real ForegroundProbe must do on its desktop, written once:
// titles as a window sets them, following the window in front, title
// changes, closing, none without a window, the wake and the pending change,
// and a fresh probe's first reading. Each backend's test instantiates the
// suite with a ProbeDesk that makes real windows on the real desktop; only
// what the desk says it cannot do is left out, and the test says why.
// Standard C++ and GoogleTest only: the Windows build compiles it too.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foreground.h"

namespace fok::test {

// The windows of one test on one desktop, and the desktop's ways of moving
// them. Every window the desk opened is closed when the desk goes.
class ProbeDesk {
public:
    using WindowId = int;

    virtual ~ProbeDesk() = default;

    // Empty when the desktop is there to test against; else what is missing.
    virtual std::string missing() = 0;
    // The probe under test, as the program would make it here; null when the
    // desktop refused one.
    virtual std::unique_ptr<ForegroundProbe> make_probe() = 0;

    // Opens a window titled `title` that comes to the front as a new window
    // does. With `later`, retitle() gives it that title. Negative when the
    // window could not be made.
    virtual WindowId open(const std::string& title, const std::string& later = {}) = 0;
    // The window takes its `later` title; returns once the desktop has it,
    // as far as the desk can tell.
    virtual bool retitle(WindowId window) = 0;
    // Brings the window to the front, as a user's click or key would.
    virtual bool activate(WindowId window) = 0;
    // Closes the window; returns once the desktop has let it go.
    virtual bool close(WindowId window) = 0;

    // Whether the probe's first reading after one of the calls above must be
    // right (it asks the desktop as it reads), or it may learn of the change
    // a little later (the desktop tells it by events).
    virtual bool answers_at_once() const = 0;
    // Polls `done` (doing whatever keeps this desktop's events moving) until
    // it holds or `limit` has passed.
    virtual bool wait_until(const std::function<bool()>& done,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) = 0;
    // Lets time pass, with the desktop's events moving.
    void pass(std::chrono::milliseconds span) {
        wait_until([] { return false; }, span);
    }

    // Why the desk cannot show that a title change behind did not become the
    // answer, or null when it can.
    virtual const char* cannot_tell_a_title_change_behind() const { return nullptr; }
    // Why a title change of the window in front wakes no loop here, or null.
    virtual const char* title_changes_do_not_wake() const { return nullptr; }
    // Why the desk cannot open a window without a title, or null.
    virtual const char* cannot_open_untitled() const { return nullptr; }
    // How long after the desktop's news the probe may hold its wake back,
    // so that a burst of news wakes the loop once.
    virtual std::chrono::milliseconds wake_hold() const { return std::chrono::milliseconds(0); }
};

// One backend's entry: its name in test names and how to make its desk. Each
// backend's test instantiates the suite with one, in namespace fok::test:
//   INSTANTIATE_TEST_SUITE_P(X11, ForegroundProbeContract,
//                            ::testing::Values(ProbeBackend{"X11", make_x11_desk}), backend_name);
struct ProbeBackend {
    const char* name;
    std::function<std::unique_ptr<ProbeDesk>()> make_desk;
};

inline void PrintTo(const ProbeBackend& backend, std::ostream* out) {
    *out << backend.name;
}
inline std::string backend_name(const ::testing::TestParamInfo<ProbeBackend>& info) {
    return info.param.name;
}

class ForegroundProbeContract : public ::testing::TestWithParam<ProbeBackend> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The probe's reading is `expected`: the first one, when the desk says
    // readings are right at once, else one within the wait.
    ::testing::AssertionResult answers(const std::optional<std::string>& expected);
    ::testing::AssertionResult answers(const char* expected) { return answers(std::optional<std::string>(expected)); }
    // The probe's readings stay `expected` for `span`.
    ::testing::AssertionResult keeps_answering(const std::optional<std::string>& expected,
                                               std::chrono::milliseconds span);
    std::string answer();
    // Counts the probe's wakes from now on.
    void count_wakes() {
        probe->wake_on_change([this] { ++wakes; });
    }

    std::unique_ptr<ProbeDesk> desk;
    std::unique_ptr<ForegroundProbe> probe;
    std::atomic<int> wakes{0};
};

// The wakes themselves, counted while the probe is read as the frame loop
// reads it: a desktop where nothing changes wakes nothing however often the
// probe is read (its own questions and their answers are no news), and one
// change wakes once. A backend instantiates it as it does the contract:
//   INSTANTIATE_TEST_SUITE_P(X11, ProbeWakeContract, ...);
class ProbeWakeContract : public ForegroundProbeContract {
protected:
    // Reads as the loop does after a wake or a frame: whether a change is
    // pending, then the title, with the time between that any answer to the
    // probe's own questions needs to arrive and to wake, were it taken for
    // news.
    void read_as_the_loop(int readings);
    std::chrono::milliseconds between_readings() const;
};

}  // namespace fok::test
