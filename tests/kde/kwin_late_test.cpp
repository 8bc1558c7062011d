// The KWin probe when KWin is slow to answer and when an earlier run died,
// on a real KWin (headless, from scripts/with-kwin). A KWin that is stopped
// (SIGSTOP) answers nothing and takes every call once it goes on, as a KWin
// busy at log-in does. Each test here owns its KWin while it runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kwin_test_support.h"
#include "platform/desktop_backend.h"
#include "platform/foreground.h"
#include "platform/linux/linux_backends.h"
#include "shell/frame_schedule.h"
#include "support/fakes.h"

namespace fok {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Child;
using test::wait_until;

// KWin answers only this long after the probe first asked: past the time
// start-up waits, and past the first calls' patience, so that the probe has
// had to give up on calls KWin takes later.
constexpr auto k_late = std::chrono::milliseconds(5000);
static_assert(k_late > kde::k_first_report_timeout + kde::k_first_patience);

constexpr const char* k_stand_in_title = "Ersatzprobe";
constexpr const char* k_answering_note = "KWin antwortet jetzt; ab jetzt werden alle Fenstertitel erkannt.";
constexpr const char* k_waiting_note = "KWin antwortet noch nicht; bis dahin werden nur X11-Fenster erkannt.";

// KWin stopped from now on until `continue_after` has passed (or the test
// ends early).
class StoppedKWin {
public:
    explicit StoppedKWin(pid_t kwin) : kwin_(kwin) { stopped_ = ::kill(kwin_, SIGSTOP) == 0; }
    ~StoppedKWin() { go_on(); }
    StoppedKWin(const StoppedKWin&) = delete;
    StoppedKWin& operator=(const StoppedKWin&) = delete;

    bool stopped() const { return stopped_; }
    Clock::time_point go_on() {
        if (stopped_) {
            ::kill(kwin_, SIGCONT);
            stopped_ = false;
            went_on_ = Clock::now();
        }
        return went_on_;
    }
    Clock::time_point went_on() const { return went_on_; }

private:
    pid_t kwin_;
    bool stopped_ = false;
    Clock::time_point went_on_{};
};

// Wakes from the probe, as the frame loop takes them.
struct Wakes {
    std::mutex mutex;
    std::condition_variable came;
    int count = 0;

    // Until a wake or the longest gap between two frames.
    void wait_for_frame() {
        std::unique_lock lock(mutex);
        const int seen = count;
        came.wait_for(lock, std::chrono::milliseconds(FrameSchedule::k_max_frame_gap_ms),
                      [&] { return count != seen; });
    }
    std::function<void()> wake() {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++count;
            }
            came.notify_all();
        };
    }
};

TEST(KWinLate, StandInCountsUntilKWinAnswersThenKWinsTitlesComeAndTheNoteOnce) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    const auto kwin = static_cast<pid_t>(bus.pid_of("org.kde.KWin"));
    ASSERT_GT(kwin, 0);
    Child window(test::window("Spät erkannt"));
    {
        // A window KWin has made active before it stops.
        auto first = kde::make_foreground_probe();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(wait_until([&] { return first->foreground_window_title() == "Spät erkannt"; }));
    }

    StoppedKWin stopped(kwin);
    ASSERT_TRUE(stopped.stopped());
    const auto stopped_at = Clock::now();
    std::thread later([&] {
        std::this_thread::sleep_until(stopped_at + k_late);
        stopped.go_on();
    });
    struct Join {
        std::thread& t;
        ~Join() { t.join(); }
    } join{later};

    bool stand_in_made = false;
    auto probe = kde::make_foreground_probe([&] {
        stand_in_made = true;
        auto stand_in = std::make_unique<test::ScriptedProbe>();
        stand_in->title = k_stand_in_title;
        return stand_in;
    });
    const auto started = Clock::now();
    ASSERT_NE(probe, nullptr) << "a KWin that does not answer yet is no reason to give up";
    EXPECT_TRUE(stand_in_made);
    EXPECT_GE(started - stopped_at, kde::k_first_report_timeout);
    // Start-up waits once, and no longer.
    EXPECT_LT(started, stopped_at + k_late);
    Wakes wakes;
    probe->wake_on_change(wakes.wake());

    std::vector<std::string> notes;
    const auto take_notes = [&] {
        for (std::string note = probe->take_note(); !note.empty(); note = probe->take_note()) notes.push_back(note);
    };
    take_notes();
    EXPECT_EQ(notes, std::vector<std::string>{k_waiting_note});
    EXPECT_EQ(probe->foreground_window_title(), k_stand_in_title);

    // The frame loop's way: a frame on each wake and at least every
    // longest gap; the title is taken when the probe says it changed.
    std::optional<std::string> title;
    std::optional<Clock::time_point> answered_at;
    std::vector<std::string> notes_before_answer;
    while (Clock::now() < stopped_at + k_late + 20s) {
        wakes.wait_for_frame();
        if (probe->change_pending() || !title) title = probe->foreground_window_title();
        if (title != k_stand_in_title) {
            answered_at = Clock::now();
            break;
        }
        take_notes();
    }
    ASSERT_TRUE(answered_at.has_value()) << "KWin's titles never came";
    EXPECT_EQ(title, "Spät erkannt");
    const auto went_on = stopped.went_on();
    ASSERT_NE(went_on, Clock::time_point{}) << "the title came while KWin was stopped";
    EXPECT_GE(*answered_at, went_on);
    std::printf(
        "KWin went on after %lld ms; its title came %lld ms later\n",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(went_on - stopped_at).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*answered_at - went_on).count()));
    // Nothing more to say while waiting; taking over is said once.
    EXPECT_EQ(notes, std::vector<std::string>{k_waiting_note});
    notes.clear();
    for (int i = 0; i < 5; ++i) {
        probe->foreground_window_title();
        take_notes();
    }
    EXPECT_EQ(notes, std::vector<std::string>{k_answering_note});

    // The calls given up on were taken by KWin after all: of the scripts
    // they loaded, only the running one stays.
    const auto connections = bus.own_process_names();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_TRUE(wait_until([&] {
        probe->foreground_window_title();
        return bus.probe_scripts(connections).size() == 1;
    })) << bus.probe_scripts(connections).size()
        << " scripts loaded";
    // And the one that runs is not the first try's: the probe asked again.
    EXPECT_NE(bus.probe_scripts(connections),
              std::vector<std::string>{std::string(kde::k_script_prefix) + connections[0] + "-0"});

    Child next(test::window("Danach"));
    EXPECT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Danach"; }));
    probe.reset();
    EXPECT_TRUE(bus.probe_scripts(connections).empty());
}

// The program's own choice on KDE: while KWin is slow, X11's windows count
// (here there is no X display, so none), the start-up note stays empty, the
// probe says why, and KWin's titles follow once it answers.
TEST(KWinLate, TheSessionCountsX11WindowsUntilKWinAnswers) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    const auto kwin = static_cast<pid_t>(bus.pid_of("org.kde.KWin"));
    ASSERT_GT(kwin, 0);
    Child window(test::window("Nach dem Warten"));
    ASSERT_TRUE(wait_until([&] {
        auto probe = kde::make_foreground_probe();
        return probe && probe->foreground_window_title() == "Nach dem Warten";
    }));
    // What the compositor offers is asked before KWin stops: a stopped
    // compositor answers Wayland clients no more than D-Bus ones.
    DesktopSession session;
    ASSERT_EQ(session.choice().backend, DesktopBackend::kde);

    StoppedKWin stopped(kwin);
    ASSERT_TRUE(stopped.stopped());
    const auto stopped_at = Clock::now();
    auto probe = session.make_foreground_probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(session.choice().fallback_note, "");
    EXPECT_EQ(probe->take_note(), k_waiting_note);
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);

    std::this_thread::sleep_until(stopped_at + k_late);
    EXPECT_EQ(probe->foreground_window_title(), std::nullopt);
    stopped.go_on();
    EXPECT_TRUE(wait_until([&] { return probe->foreground_window_title() == "Nach dem Warten"; }));
    EXPECT_EQ(probe->take_note(), k_answering_note);
    EXPECT_EQ(probe->take_note(), "");
}

// Our script files in the runtime folder.
int script_files() {
    int count = 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return -1;
    for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("fokulator-kwin-") && name.ends_with(".js")) ++count;
    }
    return count;
}

// A run that dies while it waits for a busy KWin: KWin takes its calls only
// afterwards, loading scripts for a connection that is gone, and the files
// of its tries stay. The next run that gets an answer clears both.
TEST(KWinLate, ARunKilledWhileItWaitedLeavesNoScriptAndNoFile) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    const auto kwin = static_cast<pid_t>(bus.pid_of("org.kde.KWin"));
    ASSERT_GT(kwin, 0);
    ASSERT_EQ(script_files(), 0);
    std::vector<std::string> connections;
    {
        StoppedKWin stopped(kwin);
        ASSERT_TRUE(stopped.stopped());
        Child run({FOK_PROBE_CHILD});
        ASSERT_TRUE(wait_until([&] {
            connections = bus.names_of_process(static_cast<std::uint32_t>(run.pid()));
            return !connections.empty();
        }));
        // Past start-up's wait and into the tries after it.
        std::this_thread::sleep_for(kde::k_first_report_timeout + 2 * kde::k_first_patience);
        ASSERT_TRUE(run.running());
        ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
        run.wait();
    }
    ASSERT_TRUE(wait_until([&] { return !bus.probe_scripts(connections).empty(); }))
        << "KWin loaded none of the dead run's scripts";
    EXPECT_GT(script_files(), 0);

    auto next = kde::make_foreground_probe();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(wait_until([&] {
        next->foreground_window_title();
        return bus.probe_scripts(connections).empty();
    })) << bus.probe_scripts(connections).size()
        << " scripts of the dead run loaded";
    EXPECT_EQ(script_files(), 0);
}

// The probe in a child of ours, until it is killed or ended.
struct ProbeRun {
    ProbeRun() : child({FOK_PROBE_CHILD}) {}
    // Its script's name once KWin runs it.
    std::vector<std::string> scripts(test::SessionBus& bus) {
        std::vector<std::string> found;
        wait_until([&] {
            connections = bus.names_of_process(static_cast<std::uint32_t>(child.pid()));
            found = bus.probe_scripts(connections);
            return !found.empty();
        });
        return found;
    }
    Child child;
    std::vector<std::string> connections;
};

TEST(KWinStaleScripts, AKilledRunsScriptGoesAtTheNextStartALiveRunsStays) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    ProbeRun killed;
    ProbeRun alive;
    ASSERT_TRUE(killed.child.started() && alive.child.started());
    const auto killed_scripts = killed.scripts(bus);
    const auto alive_scripts = alive.scripts(bus);
    ASSERT_EQ(killed_scripts.size(), 1u);
    ASSERT_EQ(alive_scripts.size(), 1u);

    // As a crash ends a run: its script stays in KWin.
    ASSERT_EQ(::kill(killed.child.pid(), SIGKILL), 0);
    killed.child.wait();
    ASSERT_TRUE(
        wait_until([&] { return bus.names_of_process(static_cast<std::uint32_t>(killed.child.pid())).empty(); }));
    EXPECT_TRUE(bus.script_loaded(killed_scripts[0]));

    auto next = kde::make_foreground_probe();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(wait_until([&] {
        next->foreground_window_title();
        return !bus.script_loaded(killed_scripts[0]);
    })) << killed_scripts[0]
        << " is still loaded";
    // The same start saw the live run's script and left it.
    EXPECT_TRUE(bus.script_loaded(alive_scripts[0]));
    EXPECT_EQ(bus.probe_scripts().size(), 1u) << "the new probe's own";

    // KWin numbers a new script by how many it holds, so after that
    // unloading the next script's number is one a loaded script still has.
    // Both probes get titles all the same, the later one within start-up.
    auto after = kde::make_foreground_probe();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->take_note(), "") << "start-up gave up waiting";
    Child window(test::window("Nach dem Absturz"));
    EXPECT_TRUE(wait_until([&] {
        return next->foreground_window_title() == "Nach dem Absturz" &&
               after->foreground_window_title() == "Nach dem Absturz";
    }));

    // A run that ends as it should takes its script along; nothing is left
    // for the next one.
    alive.child.stop();
    EXPECT_FALSE(bus.script_loaded(alive_scripts[0]));
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The notes runs leave of the scripts they may have loaded, one file each,
// in the runtime folder that every session of the user shares.
std::vector<std::string> ledger_entries() {
    std::vector<std::string> names;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(runtime) / "fokulator-loaded-in-kwin", error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The notes of the scripts of the connection `connection`.
std::vector<std::string> ledger_entries_of(const std::string& connection) {
    std::vector<std::string> found;
    const std::string script = std::string(kde::k_script_prefix) + connection + "-";
    for (const std::string& name : ledger_entries()) {
        if (name.find(script) != std::string::npos) found.push_back(name);
    }
    return found;
}

// The connection a note's script belongs to; empty when it names none.
std::string owner_in(const std::string& entry) {
    const std::size_t start = entry.find(kde::k_script_prefix);
    const std::size_t dash = entry.rfind('-');
    if (start == std::string::npos || dash == std::string::npos) return {};
    const std::size_t owner = start + kde::k_script_prefix.size();
    return dash > owner ? entry.substr(owner, dash - owner) : std::string();
}

// A second session of the same user, on a bus and with a KWin of its own
// (as a nested dbus-run-session KWin is), notes its live script in the same
// folder. Its connection's name means nothing on this bus: a start here must
// leave its note alone, and still clear what a dead run of this bus left.
TEST(KWinStaleScripts, ARunOnAnotherBusKeepsItsNoteAKilledRunOfThisBusLosesIt) {
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);

    ProbeRun killed;
    const auto killed_scripts = killed.scripts(bus);
    ASSERT_EQ(killed_scripts.size(), 1u);
    ASSERT_EQ(killed.connections.size(), 1u);
    ASSERT_EQ(::kill(killed.child.pid(), SIGKILL), 0);
    killed.child.wait();
    ASSERT_TRUE(
        wait_until([&] { return bus.names_of_process(static_cast<std::uint32_t>(killed.child.pid())).empty(); }));
    ASSERT_EQ(ledger_entries_of(killed.connections[0]).size(), 1u) << "the killed run noted nothing";

    // The other session's run, its files in this runtime folder; its KWin
    // and bus start first, so it may take a while.
    const auto before = ledger_entries();
    Child other({FOK_WITH_KWIN, FOK_PROBE_CHILD, runtime});
    ASSERT_TRUE(other.started());
    struct EndOther {
        Child& child;
        // By TERM, which with-kwin passes on before it ends its KWin and bus;
        // each of those it ends in bounded time itself.
        ~EndOther() {
            if (!child.running()) return;
            ::kill(child.pid(), SIGTERM);
            child.wait();
        }
    } end_other{other};
    std::vector<std::string> others;
    ASSERT_TRUE(wait_until(
        [&] {
            others.clear();
            for (const std::string& name : ledger_entries()) {
                if (!has(before, name)) others.push_back(name);
            }
            // Once its script runs, its tries' files are gone.
            return others.size() == 1 && script_files() == 0;
        },
        60s))
        << "the run on the other bus did not get its script run";
    ASSERT_TRUE(other.running());
    const std::string other_owner = owner_in(others[0]);
    ASSERT_FALSE(other_owner.empty()) << others[0];
    ASSERT_EQ(bus.pid_of(other_owner), 0u) << other_owner << " is on this bus as well, so this proves nothing";

    auto next = kde::make_foreground_probe();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(wait_until([&] {
        next->foreground_window_title();
        return !bus.script_loaded(killed_scripts[0]) && ledger_entries_of(killed.connections[0]).empty();
    })) << "the killed run's script or note stayed";
    // Its unloading is answered with the others the start asked for.
    for (int i = 0; i < 20; ++i) {
        next->foreground_window_title();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(has(ledger_entries(), others[0])) << "the other bus's live note went";
    EXPECT_TRUE(other.running());

    // Ended as a closed run ends, it takes its note along.
    ::kill(other.pid(), SIGTERM);
    other.wait();
    EXPECT_FALSE(has(ledger_entries(), others[0]));
}

// A KWin that refuses our script: KWin answers a load under a name it has
// already with -1, so the names the probe will use are loaded first. A
// connection's unique name is the bus's next number, so a fresh connection
// tells which names the probe's will be near. Refused tries leave nothing
// behind while the probe keeps asking, and the scripts that bore the names
// (another program's) are never unloaded by it.
TEST(KWinRefusing, ARefusedTryLeavesNoFileNoteOrName) {
    constexpr int k_refused_tries = 3;
    constexpr int k_names_ahead = 8;
    test::SessionBus bus;
    ASSERT_TRUE(bus) << "no session bus; run under scripts/with-kwin";
    ASSERT_EQ(script_files(), 0);
    Child window(test::window("Nach der Weigerung"));

    std::string last = test::SessionBus().unique_name();
    ASSERT_TRUE(last.starts_with(":1.")) << last;
    const long next_number = std::stol(last.substr(3)) + 1;
    const std::string path = ::testing::TempDir() + "fokulator-test-refusal.js";
    std::ofstream(path) << "// only its name counts\n";
    std::vector<std::string> taken;
    for (long n = next_number; n < next_number + k_names_ahead; ++n) {
        for (int t = 0; t < k_refused_tries; ++t) {
            const std::string name =
                std::string(kde::k_script_prefix) + ":1." + std::to_string(n) + "-" + std::to_string(t);
            ASSERT_GE(bus.load_script(path, name), 0) << name;
            taken.push_back(name);
        }
    }

    auto probe = kde::make_foreground_probe();
    ASSERT_NE(probe, nullptr);
    const auto connections = bus.own_process_names();
    ASSERT_EQ(connections.size(), 1u);
    const std::string refused = std::string(kde::k_script_prefix) + connections[0] + "-0";
    ASSERT_TRUE(has(taken, refused)) << connections[0] << " came after the names taken for it";

    // Each refusal makes the next try wait twice as long as the one before.
    auto wait = kde::k_first_report_timeout;
    for (int t = 1; t <= k_refused_tries; ++t) wait += kde::k_first_patience * (1 << t);
    int most_files = 0;
    std::size_t most_notes = 0;
    const bool answered = wait_until(
        [&] {
            const bool titled = probe->foreground_window_title() == "Nach der Weigerung";
            most_files = std::max(most_files, script_files());
            most_notes = std::max(most_notes, ledger_entries_of(connections[0]).size());
            return titled;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(wait) + 10s);
    ASSERT_TRUE(answered) << "the try after the refused ones got no title";
    EXPECT_LE(most_files, 1) << "refused tries kept their files";
    EXPECT_LE(most_notes, 1u) << "refused tries kept their notes";
    // The try that ran is the first not refused: each try goes only after
    // the one before it failed.
    const std::string ran = std::string(kde::k_script_prefix) + connections[0] + "-" + std::to_string(k_refused_tries);
    EXPECT_TRUE(bus.script_loaded(ran));
    EXPECT_EQ(script_files(), 0);

    probe.reset();
    EXPECT_TRUE(ledger_entries_of(connections[0]).empty());
    for (const std::string& name : taken) EXPECT_TRUE(bus.script_loaded(name)) << name << " was unloaded by the probe";
    std::remove(path.c_str());
}

}  // namespace
}  // namespace fok
