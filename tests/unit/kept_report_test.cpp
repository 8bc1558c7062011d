// The report kept on disk while "Aktivität beim Schließen speichern" is
// ticked, driven frame by frame with the fake clock on real files: when it
// is written, when it is forced to the disk and in which order, what a pause
// writes, and which file is the run's own.
#include "app/report/kept_report.h"
#include "app/report/report_file.h"
#include "app/report/save_flow.h"
#include "app/tracking/tracking.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"
#include "support/temp_home.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fok {
namespace {

namespace fs = std::filesystem;
using Step = test::RecordingDisk::Step;
using test::read_text;
using test::TempCwd;

// The bytes go onto the disk before they take the name, every time; a forced
// write then puts the name on the disk too.
std::vector<Step> forced_write() {
    return {Step::write, Step::force_file, Step::move, Step::force_folder};
}
std::vector<Step> cached_write() {
    return {Step::write, Step::force_file, Step::move};
}

// One run of the program: its seams, its state, and frames a second apart
// as the frame loop makes them at the least.
struct Day {
    Day() : app(fakes.seams()) {}

    // One frame: tracking, then the kept report, as frame_update orders them.
    void frame() {
        tracking_step(app);
        keep_report(app);
    }
    // `seconds` frames a second apart; the user works through them unless
    // told to rest.
    void live(int seconds, bool working = true) {
        for (int i = 0; i < seconds; ++i) {
            fakes.clock.advance(Duration::from_secs(1));
            if (working) fakes.input.wiggle();
            frame();
        }
    }
    std::vector<Step> take_steps() { return std::exchange(fakes.disk.steps, {}); }
    std::string text() {
        return report_text_now(app.window_times, app.current_title, app.segment_start, app.is_paused, fakes.clock);
    }

    test::FakeSeams fakes;
    ActivityApp app;
};

std::size_t count(const std::vector<Step>& steps, Step step) {
    return static_cast<std::size_t>(std::count(steps.begin(), steps.end(), step));
}

// A span in the frames of `Day::live`, one a second.
int frames(Duration span) {
    return static_cast<int>(span.secs);
}
// Of a short report, the claim comes at the first frame and a rewrite every
// this many frames after it.
const int k_period = frames(KeptReport::k_rewrite_every);

// The report of a run that had only the editor in front, for `seconds`.
std::string editor_report(int seconds) {
    const std::string time = format_duration(Duration::from_secs(static_cast<std::uint64_t>(seconds)));
    return "Gesamtzeit: " + time + "\nEditor: " + time + "\n";
}

TEST(KeptReport, TickingClaimsTheFileAtOnceAndARewriteFollowsEveryPeriodOfChange) {
    TempCwd cwd;
    Day run;
    const int ticked_at = 3;
    run.live(ticked_at);
    run.app.save_on_exit = true;
    run.frame();
    const std::string name = report_file_name();
    EXPECT_EQ(read_text(name), editor_report(ticked_at));
    EXPECT_EQ(run.take_steps(), forced_write()) << "the claim is on the disk itself at once";

    run.live(k_period - 1);
    EXPECT_TRUE(run.take_steps().empty()) << "nothing within a period of the last write";
    EXPECT_EQ(read_text(name), editor_report(ticked_at));
    run.live(1);
    EXPECT_EQ(run.take_steps(), cached_write());
    EXPECT_EQ(read_text(name), editor_report(ticked_at + k_period));

    run.fakes.probe.title = "Tabelle – März";
    run.live(k_period);
    EXPECT_EQ(read_text(name), run.text());
    EXPECT_NE(read_text(name).find("Tabelle – März: 00:00:"), std::string::npos);
    EXPECT_EQ(cwd.files().size(), 1u) << "one file, rewritten whole; no temporary file left";
}

// Ten force periods of work: a rewrite every period, but only the first
// one at least a force period after the last forced write is forced too,
// each forced one in the order that survives a power cut.
TEST(KeptReport, ForcesAboutOncePerForcePeriodDataThenNameThenFolder) {
    TempCwd cwd;
    Day run;
    run.app.save_on_exit = true;
    run.frame();
    run.take_steps();

    const int span = 10 * frames(KeptReport::k_force_every);
    // The rewrites come at whole periods after the claim, so the forced one
    // is the first at or past the force period: a period that does not
    // divide it still forces the write after.
    const int writes_per_force = (frames(KeptReport::k_force_every) + k_period - 1) / k_period;
    std::vector<std::vector<Step>> writes;
    for (int second = 1; second <= span; ++second) {
        run.live(1);
        std::vector<Step> steps = run.take_steps();
        if (!steps.empty()) writes.push_back(steps);
    }
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(span / k_period)) << "one rewrite per period";
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const bool forced = (i + 1) % static_cast<std::size_t>(writes_per_force) == 0;
        EXPECT_EQ(writes[i], forced ? forced_write() : cached_write()) << "write " << i + 1;
    }
    EXPECT_EQ(read_text(report_file_name()), run.text());
}

// Whatever moves a file under a report's name (the claim, cached and forced
// rewrites, a move to the next free name, the final report), the bytes of
// that very temporary file went onto the disk between its write and the
// move: a power cut can find the old file or the new one, never an empty one.
TEST(KeptReport, EveryMoveFollowsADataSyncOfItsTemporaryFile) {
    TempCwd cwd;
    Day run;
    run.app.save_on_exit = true;
    // Whole periods: the last rewrite of the first half is refused at the
    // very first frame of the second.
    const int periods = 30;
    const int half = periods * k_period;
    run.live(half);
    run.fakes.disk.refuse_replacing.insert(report_file_name());
    run.live(half);
    save_at_exit(run.app);

    const std::vector<Step>& steps = run.fakes.disk.steps;
    const std::vector<std::string>& paths = run.fakes.disk.paths;
    ASSERT_EQ(steps.size(), paths.size());
    std::size_t moves = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] != Step::move) continue;
        ++moves;
        SCOPED_TRACE("move " + std::to_string(moves) + " of " + paths[i]);
        std::size_t w = i;
        while (w > 0 && steps[w - 1] != Step::write) --w;
        ASSERT_GT(w, 0u) << "a move without a write before it";
        EXPECT_EQ(paths[w - 1], paths[i]) << "the move is not of the file last written";
        bool synced = false;
        for (std::size_t j = w; j < i; ++j) synced = synced || (steps[j] == Step::force_file && paths[j] == paths[i]);
        EXPECT_TRUE(synced) << "its bytes were not on the disk before it took the name";
    }
    // The claim, a rewrite a period after it for the rest of the half, the
    // refused one, the move onto the taken first name and then onto the next
    // free one, as many rewrites there and the final report.
    const std::size_t rewrites = periods - 1;
    EXPECT_EQ(moves, 1 + rewrites + 3 + rewrites + 1);
    EXPECT_EQ(count(steps, Step::force_file), moves) << "one sync per file, no more";
    // Beside the forced rewrites, the claim, the claim of the next free name
    // and the final report force the folder too, and one may round up.
    const auto force_periods = static_cast<std::size_t>(2 * half / frames(KeptReport::k_force_every));
    EXPECT_GE(count(steps, Step::force_folder), force_periods) << "the folder still about once a minute";
    EXPECT_LE(count(steps, Step::force_folder), force_periods + 4);
}

// A disk that does not keep the bytes moves nothing: the last whole file
// stays under the name, and no temporary file is left.
TEST(KeptReport, ATemporaryFileThatCannotBeSyncedIsNeverMoved) {
    TempCwd cwd;
    test::TempHome home;
    Day run;
    run.app.save_on_exit = true;
    run.live(k_period + 2);  // the claim and a rewrite
    const std::string before = read_text(report_file_name());
    run.fakes.disk.fail_syncs = true;
    run.take_steps();
    run.live(k_period);
    const std::vector<Step> steps = run.take_steps();
    EXPECT_EQ(count(steps, Step::move), 0u);
    EXPECT_EQ(count(steps, Step::remove), count(steps, Step::write)) << "every temporary file went again";
    EXPECT_EQ(read_text(report_file_name()), before);
    EXPECT_EQ(cwd.files().size(), 2u) << "the report and the log";
    EXPECT_TRUE(fs::is_empty(home.documents));
    EXPECT_NE(run.app.kept_report.take_note(), "");
}

// A pause writes the paused report once, puts it on the disk within the
// minute without writing it again, and then touches the file no more.
TEST(KeptReport, APauseWritesNothingOnceItsReportIsOnTheDisk) {
    TempCwd cwd;
    Day run;
    run.app.save_on_exit = true;
    run.frame();
    run.live(25);
    run.take_steps();

    // Past the idle limit, and past the paused report's rewrite, which waits
    // up to a period for its turn.
    run.live(frames(run.app.inactivity_limit) + k_period + 5, /*working=*/false);
    ASSERT_TRUE(run.app.is_paused);
    const std::string paused_text = read_text(report_file_name());
    EXPECT_EQ(paused_text, run.text());
    run.take_steps();
    const auto written_at = fs::last_write_time(report_file_name());

    run.live(10 * frames(KeptReport::k_force_every), /*working=*/false);
    const std::vector<Step> steps = run.take_steps();
    EXPECT_EQ(count(steps, Step::write), 0u);
    EXPECT_EQ(count(steps, Step::force_file), 0u);
    EXPECT_LE(count(steps, Step::force_folder), 1u);
    EXPECT_EQ(read_text(report_file_name()), paused_text);
    EXPECT_EQ(fs::last_write_time(report_file_name()), written_at);
}

// The last write before a pause reaches the disk under its name within the
// minute: its bytes went there before the move, so only the folder is left.
TEST(KeptReport, SettlingPutsOnlyTheNameOnTheDisk) {
    TempCwd cwd;
    Day run;
    run.app.save_on_exit = true;
    run.frame();
    run.live(k_period);  // the claim, a rewrite, then the user rests
    // Past the idle limit, and past the paused report's rewrite, which waits
    // up to a period for its turn.
    run.live(frames(run.app.inactivity_limit) + k_period + 5, /*working=*/false);
    ASSERT_TRUE(run.app.is_paused);
    const std::vector<Step> before = run.take_steps();
    ASSERT_FALSE(before.empty());
    const bool name_on_disk = before.back() == Step::force_folder;
    // Long enough for the name to be forced, and as long again for nothing
    // more to come.
    run.live(2 * frames(KeptReport::k_force_every), /*working=*/false);
    EXPECT_EQ(run.take_steps(), name_on_disk ? std::vector<Step>{} : std::vector<Step>{Step::force_folder});
}

TEST(KeptReport, UntickingRemovesTheRunsFileAndTickingAgainClaimsANewOne) {
    TempCwd cwd;
    const std::string earlier = "Gesamtzeit: 01:00:00\nvon heute morgen: 01:00:00\n";
    std::ofstream(report_file_name(), std::ios::binary) << earlier;
    Day run;
    run.app.save_on_exit = true;
    run.live(12);
    const std::string own = numbered_file_name(report_file_name(), 2);
    ASSERT_TRUE(fs::exists(own));

    run.app.save_on_exit = false;
    run.live(30);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(read_text(report_file_name()), earlier) << "another run's file is never touched";
    save_at_exit(run.app);
    EXPECT_EQ(cwd.files().size(), 1u) << "unticked: nothing at exit either";

    run.app.save_on_exit = true;
    run.frame();
    EXPECT_EQ(read_text(own), run.text());
}

// The user deletes the run's file, renames it, or deletes it and another
// run takes the name: each time the run claims a file again by the same
// rule and leaves what is not its own alone.
TEST(KeptReport, AFileTheUserTookAwayIsClaimedAgainNeverOverwritingAnother) {
    TempCwd cwd;
    const std::string first = report_file_name();
    const std::string second = numbered_file_name(first, 2);
    Day run;
    run.app.save_on_exit = true;
    run.live(std::max(1, k_period / 2));

    fs::remove(first);
    run.live(k_period);
    EXPECT_TRUE(fs::exists(first)) << "deleted: the free name is claimed again";

    fs::rename(first, "umbenannt.txt");
    const std::string renamed = read_text("umbenannt.txt");
    run.live(k_period);
    EXPECT_TRUE(fs::exists(first)) << "renamed: the free name is claimed again";
    EXPECT_EQ(read_text("umbenannt.txt"), renamed);

    fs::remove(first);
    const std::string other = "Gesamtzeit: 00:00:01\neiner anderen Sitzung: 00:00:01\n";
    ASSERT_TRUE(write_whole_file(first, other, Placement::only_if_free).ok());
    run.live(k_period);
    EXPECT_EQ(read_text(first), other);
    EXPECT_TRUE(fs::exists(second));

    save_at_exit(run.app);
    EXPECT_EQ(read_text(second), run.text()) << "the final report goes into the run's own file";
    EXPECT_EQ(read_text(first), other);
    EXPECT_EQ(cwd.files().size(), 3u);
}

// Where a file's number is its place in the folder (FAT, exFAT) and nothing
// can be held, the number of the run's file passes to whatever takes its
// name next; and a file someone wrote into keeps its number. Either way the
// file is not as the run's last write left it: the run leaves it alone and
// goes on under the next free name, there to the end.
struct NotAsLeft {
    const char* name;
    // Makes `path` (the run's file, written `ours`) another file or
    // another's words; what the name then holds is what must stay.
    void (*change)(const std::string& path, const std::string& ours);
    friend void PrintTo(const NotAsLeft& c, std::ostream* os) { *os << c.name; }
};

class KeptReportOnPlaceNumbers : public testing::TestWithParam<NotAsLeft> {};

TEST_P(KeptReportOnPlaceNumbers, AFileNotAsTheLastWriteLeftItIsNotTheRunsOwn) {
    TempCwd cwd;
    const std::string first = report_file_name();
    const std::string second = numbered_file_name(first, 2);
    Day run;
    run.fakes.disk.numbers_by_place = true;
    run.app.save_on_exit = true;
    run.live(3 * frames(KeptReport::k_rewrite_every));
    ASSERT_EQ(cwd.files(), std::vector<std::string>{first}) << "the run's own rewrites keep its one file";
    const std::optional<FileId> ours = run.fakes.disk.identity(first);
    ASSERT_TRUE(ours);

    GetParam().change(first, read_text(first));
    const std::string left = read_text(first);
    ASSERT_EQ(run.fakes.disk.identity(first), ours) << "the case needs the number the run's file had";
    run.live(frames(KeptReport::k_rewrite_every));
    EXPECT_EQ(read_text(first), left);
    EXPECT_TRUE(fs::exists(second)) << "the run goes on under the next free name";

    save_at_exit(run.app);
    EXPECT_EQ(read_text(second), run.text()) << "the final report goes into the run's own file";
    EXPECT_EQ(read_text(first), left);
    EXPECT_EQ(cwd.files().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptReportOnPlaceNumbers,
    testing::Values(
        // Deleted by the user; another run claims the free name.
        NotAsLeft{
            "AnotherRunsFileOfAnotherSize",
            [](const std::string& path, const std::string&) {
                fs::remove(path);
                ASSERT_TRUE(
                    write_whole_file(path, "Gesamtzeit: 00:00:01\nanderswo: 00:00:01\n", Placement::only_if_free).ok());
            }},
        // The same length as ours, as a report of the same shape has; only
        // the time of its write is its own.
        NotAsLeft{"AnotherRunsFileOfTheSameSize",
                  [](const std::string& path, const std::string& ours) {
                      const auto our_time = fs::last_write_time(path);
                      fs::remove(path);
                      std::string other = ours;
                      std::replace(other.begin(), other.end(), 'E', 'X');
                      ASSERT_NE(other, ours);
                      ASSERT_TRUE(write_whole_file(path, other, Placement::only_if_free).ok());
                      // A coarse clock (FAT keeps two seconds) could give
                      // both writes one time; this case is the other one.
                      fs::last_write_time(path, our_time - std::chrono::seconds(2));
                      ASSERT_EQ(fs::file_size(path), ours.size());
                  }},
        // The user added a line of their own: the same file, their words.
        NotAsLeft{"TheUsersOwnLineAdded",
                  [](const std::string& path, const std::string&) {
                      std::ofstream(path, std::ios::app) << "Notiz: Besprechung mitgezählt\n";
                  }}),
    [](const testing::TestParamInfo<NotAsLeft>& info) { return info.param.name; });

// The time alone moves (FAT gives back two seconds of what it first
// reported once it reads the entry again; a share's server has its own
// clock; a backup tool touches it): the run's bytes are still there, so the
// file is still the run's, now and at every later write.
TEST(KeptReport, AFileWhoseTimeAloneMovedStaysTheRunsOwn) {
    TempCwd cwd;
    const std::string first = report_file_name();
    Day run;
    run.fakes.disk.numbers_by_place = true;  // nothing held, as on Windows
    run.app.save_on_exit = true;
    run.live(3 * frames(KeptReport::k_rewrite_every));
    ASSERT_EQ(cwd.files(), std::vector<std::string>{first});
    for (int round = 0; round < 2; ++round) {
        const auto before = run.fakes.disk.state(first);
        ASSERT_TRUE(before);
        const std::string written = read_text(first);
        fs::last_write_time(first, fs::last_write_time(first) - std::chrono::seconds(2));
        ASSERT_NE(run.fakes.disk.state(first), before) << "the case needs a time other than the write left";
        run.live(frames(KeptReport::k_rewrite_every));
        EXPECT_EQ(cwd.files(), std::vector<std::string>{first}) << "round " << round;
        EXPECT_NE(read_text(first), written) << "round " << round << ": rewritten in place";
    }
    save_at_exit(run.app);
    EXPECT_EQ(read_text(first), run.text());
    EXPECT_EQ(cwd.files(), std::vector<std::string>{first});
}

TEST(KeptReport, TwoRunsInOneFolderKeepOneFileEach) {
    TempCwd cwd;
    Day a;
    Day b;
    b.fakes.probe.title = "Browser";
    a.app.save_on_exit = true;
    b.app.save_on_exit = true;
    // Both claim at the first frame; the last rewrite of each is four
    // periods later, half a period before the end.
    const int rewrites = 4;
    for (int i = 0; i < rewrites * k_period + k_period / 2; ++i) {
        a.live(1);
        b.live(1);
    }
    const auto time = [](int seconds) {
        return format_duration(Duration::from_secs(static_cast<std::uint64_t>(seconds)));
    };
    const int written_at = 1 + rewrites * k_period;
    EXPECT_EQ(read_text(report_file_name()), editor_report(written_at));
    EXPECT_EQ(read_text(numbered_file_name(report_file_name(), 2)),
              "Gesamtzeit: " + time(written_at) + "\nBrowser: " + time(written_at - 1) + "\nEditor: 00:00:01\n");
    save_at_exit(a.app);
    save_at_exit(b.app);
    EXPECT_EQ(read_text(report_file_name()), a.text());
    EXPECT_EQ(read_text(numbered_file_name(report_file_name(), 2)), b.text());
    EXPECT_EQ(cwd.files().size(), 2u);
}

// A full disk: the last complete file stays, one line says why, and the
// writes go on when there is room again.
TEST(KeptReport, AFullDiskKeepsTheLastCompleteFileAndTellsItOnce) {
    TempCwd cwd;
    Day run;
    run.app.save_on_exit = true;
    run.live(k_period);  // the claim at the first frame, no rewrite yet
    const std::string before = read_text(report_file_name());

    run.fakes.disk.fail_writes = true;
    const int failed_rewrites = 6;
    run.live(failed_rewrites * k_period);
    EXPECT_EQ(read_text(report_file_name()), before);
    const std::string log = read_text("panic_log.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("Fehler beim Schreiben der Datei " + report_file_name() + ": "), std::string::npos) << log;
    EXPECT_EQ(run.app.kept_report.take_note(),
              "Der Bericht in " + report_file_name() +
                  " lässt sich nicht mehr aktualisieren; seine letzte Fassung bleibt erhalten.");

    run.fakes.disk.fail_writes = false;
    run.live(k_period);
    // The failed rewrites kept their beat: the next one, at the first frame
    // of the last period, took.
    EXPECT_EQ(read_text(report_file_name()), editor_report(1 + (failed_rewrites + 1) * k_period));
    EXPECT_EQ(run.app.kept_report.take_note(), "") << "told once, not at every failed rewrite";
    EXPECT_EQ(cwd.files().size(), 2u) << "the report and the log; no temporary file";
}

// The run's file will not be replaced any more (made immutable; on Windows
// held open by a spreadsheet or a virus scanner): the report goes on under
// the next free name and stays there, the refused file keeps what it had,
// and the user hears of it once, on the status line and in the log.
TEST(KeptReport, AFileThatRefusesReplacementSendsTheReportToTheNextFreeName) {
    TempCwd cwd;
    const std::string first = report_file_name();
    const std::string second = numbered_file_name(first, 2);
    Day run;
    run.app.save_on_exit = true;
    run.live(k_period + 2);  // the claim and a rewrite
    const std::string frozen = read_text(first);
    ASSERT_FALSE(frozen.empty());
    EXPECT_EQ(run.app.kept_report.take_note(), "");

    run.fakes.disk.refuse_replacing.insert(first);
    run.live(k_period);
    ASSERT_TRUE(fs::exists(second)) << "the refused rewrite went nowhere";
    EXPECT_EQ(run.app.kept_report.path(), second);
    EXPECT_EQ(read_text(first), frozen) << "the refused file must stay as it was";
    EXPECT_EQ(run.app.kept_report.take_note(),
              first + " ließ sich nicht ersetzen; der Bericht wird ab jetzt in " + second + " gespeichert.");
    const std::string log = cwd.panic_log();
    EXPECT_EQ(log, "Fehler beim Ersetzen der Datei " + first +
                       ": Operation not permitted; der Bericht steht ab jetzt in " + second + "\n");

    // From then on the new file is the run's: its rewrites go there without
    // trying the refused one again, and nothing more is told.
    run.take_steps();
    const int periods = 3;
    run.live(periods * k_period);
    EXPECT_EQ(count(run.take_steps(), Step::move), static_cast<std::size_t>(periods));
    EXPECT_EQ(run.app.kept_report.take_note(), "");
    save_at_exit(run.app);
    EXPECT_EQ(read_text(second), run.text()) << "the final report holds the whole run";
    EXPECT_EQ(read_text(first), frozen);
    EXPECT_EQ(cwd.panic_log(), log);
    EXPECT_EQ(cwd.files().size(), 3u) << "the two reports and the log; no temporary file";
}

// Refused only at the very end: the final report still finds a name.
TEST(KeptReport, AFileThatRefusesTheFinalReportSendsItToTheNextFreeName) {
    TempCwd cwd;
    const std::string first = report_file_name();
    const std::string second = numbered_file_name(first, 2);
    Day run;
    run.app.save_on_exit = true;
    run.live(k_period + 5);  // the claim and a rewrite
    const std::string frozen = read_text(first);
    run.fakes.disk.refuse_replacing.insert(first);
    save_at_exit(run.app);
    EXPECT_EQ(read_text(second), run.text());
    EXPECT_EQ(read_text(first), frozen);
    EXPECT_NE(cwd.panic_log().find("Fehler beim Ersetzen der Datei " + first), std::string::npos) << cwd.panic_log();
}

// Unticked after the move: the run takes back the file it writes now, and
// leaves the one that refused it alone.
TEST(KeptReport, UntickingAfterAMoveRemovesOnlyTheNewFile) {
    TempCwd cwd;
    const std::string first = report_file_name();
    const std::string second = numbered_file_name(first, 2);
    Day run;
    run.app.save_on_exit = true;
    run.live(std::max(1, k_period / 2));  // the claim, no rewrite yet
    run.fakes.disk.refuse_replacing.insert(first);
    run.live(k_period);  // the first rewrite, refused
    ASSERT_TRUE(fs::exists(second));
    const std::string frozen = read_text(first);
    run.app.save_on_exit = false;
    run.live(1);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(read_text(first), frozen);
}

// A working folder without room takes no other name either: the report goes
// straight to the documents folder, with the line saying why there, and
// stays there.
TEST(KeptReport, AWorkingFolderWithoutRoomSendsTheReportToTheDocumentsFolder) {
    TempCwd cwd;
    test::TempHome home;
    const std::string first = report_file_name();
    const fs::path moved = home.documents / fs::path(first);
    Day run;
    run.app.save_on_exit = true;
    run.live(k_period + 2);  // the claim and a rewrite
    const std::string frozen = read_text(first);

    run.fakes.disk.full_folder = ".";
    run.take_steps();
    run.live(k_period);
    EXPECT_EQ(run.take_steps(),
              (std::vector<Step>{Step::write, Step::write, Step::force_file, Step::move, Step::force_folder}))
        << "one failed write in the full folder, then the claim in the documents folder";
    ASSERT_TRUE(fs::exists(moved));
    EXPECT_EQ(run.app.kept_report.path(), moved.string());
    EXPECT_EQ(read_text(first), frozen);
    EXPECT_FALSE(fs::exists(numbered_file_name(first, 2))) << "a second name was tried in the full folder";
    EXPECT_EQ(run.app.kept_report.take_note(), "Der Ordner von " + first +
                                                   " nimmt den Bericht nicht mehr auf; der Bericht wird ab jetzt in " +
                                                   moved.string() + " gespeichert.");
    const std::string log = read_text(home.documents / "panic_log.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("Bericht nach " + moved.string()), std::string::npos) << log;
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;

    run.fakes.disk.full_folder.reset();
    run.live(2 * k_period);  // two more rewrites
    save_at_exit(run.app);
    EXPECT_EQ(read_text(moved), run.text()) << "the run keeps the documents file once it moved";
    EXPECT_EQ(read_text(first), frozen);
}

TEST(KeptReport, ExitReplacesTheKeptFileWithTheFinalReportForced) {
    TempCwd cwd;
    Day run;
    run.app.save_on_exit = true;
    run.live(17);
    run.take_steps();
    save_at_exit(run.app);
    EXPECT_EQ(run.take_steps(), forced_write());
    EXPECT_EQ(read_text(report_file_name()), "Gesamtzeit: 00:00:17\nEditor: 00:00:17\n");
    EXPECT_EQ(cwd.files().size(), 1u);
}

// The text is built only when a write may be due: a long table costs its
// report once per period, not once per frame, and nothing more while the
// text does not change.
TEST(KeptReport, BuildsTheTextOncePerPeriodAtMost) {
    TempCwd cwd;
    test::RecordingDisk disk;
    KeptReport kept(disk);
    int built = 0;
    const KeptReport::Text same = [&built] {
        ++built;
        return std::string("Gesamtzeit: 00:00:01\nEditor: 00:00:01\n");
    };
    Instant now{1'000'000'000};
    const int periods = 10;
    const int frames_per_sec = 60;
    for (int frame = 0; frame < frames_per_sec * periods * k_period; ++frame) {
        kept.update(true, now, same);
        now = now + Duration::from_nanos(1'000'000'000 / frames_per_sec);
    }
    EXPECT_EQ(built, periods);
    EXPECT_EQ(count(disk.steps, Step::write), 1u) << "only the claim: the text never changed";
}

// What a crash between writing and moving left: our temporary files older
// than a day go when a report is next written beside them, and only those.
TEST(WholeFileWrite, StaleTemporaryFilesOfOursGoWhenAReportIsWrittenBesideThem) {
    TempCwd cwd;
    fs::create_directory("anderer");
    const auto now = fs::file_time_type::clock::now();
    const auto old = now - k_stale_temporary_age - std::chrono::hours(1);
    const auto young = now - k_stale_temporary_age + std::chrono::hours(1);
    const auto make = [](const fs::path& p, fs::file_time_type when) {
        std::ofstream(p, std::ios::binary) << "Gesamtzeit: 00:00:01\n";
        fs::last_write_time(p, when);
    };
    const std::string stale = ".fokulator-0123456789abcdef.tmp";
    make(stale, old);
    make("anderer/" + stale, old);  // another folder: no report written there
    const std::vector<std::string> kept = {
        ".fokulator-fedcba9876543210.tmp",   // younger than a day: maybe a write in progress
        ".fokulator-0123456789abcde.tmp",    // 15 digits
        ".fokulator-0123456789ABCDEF.tmp",   // not our digits
        "fokulator-0123456789abcdef.tmp",    // no dot
        ".fokulator-0123456789abcdef.tmp~",  // an editor's copy
        "bericht.tmp",
    };
    make(kept[0], young);
    for (std::size_t i = 1; i < kept.size(); ++i) make(kept[i], old);
    // Of our name but not a file of ours: a folder, a link, someone else's.
    fs::create_directory(".fokulator-1111111111111111.tmp");
    fs::last_write_time(".fokulator-1111111111111111.tmp", old);
    make("ziel.txt", old);
    fs::create_symlink("ziel.txt", ".fokulator-2222222222222222.tmp");
    const timespec link_old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 2 * 86400 * 365, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, ".fokulator-2222222222222222.tmp", link_old, AT_SYMLINK_NOFOLLOW), 0);
    const std::string foreign = ".fokulator-3333333333333333.tmp";
    make(foreign, old);
    const bool can_give_away = ::geteuid() == 0 && ::chown(foreign.c_str(), 65534, 65534) == 0;

    ASSERT_TRUE(write_whole_file("bericht.txt", "Gesamtzeit: 00:00:02\n", Placement::replace).ok());

    EXPECT_FALSE(fs::exists(stale)) << "the stale temporary file is still there";
    EXPECT_TRUE(fs::exists("anderer/" + stale)) << "a folder no report went into was swept";
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::is_directory(".fokulator-1111111111111111.tmp"));
    EXPECT_TRUE(fs::is_symlink(".fokulator-2222222222222222.tmp"));
    EXPECT_TRUE(fs::exists("ziel.txt"));
    if (can_give_away) {
        EXPECT_TRUE(fs::exists(foreign)) << "another user's file was removed";
    } else {
        EXPECT_FALSE(fs::exists(foreign)) << "our own stale file of that name stayed";
    }
    EXPECT_EQ(read_text("bericht.txt"), "Gesamtzeit: 00:00:02\n");
}

// The order of one write through the seam, whatever asks for it.
TEST(WholeFileWrite, ForcedAndCachedStepsInOrderAndAFailedMoveLeavesNothing) {
    TempCwd cwd;
    test::RecordingDisk disk;
    ASSERT_TRUE(write_whole_file(disk, "a.txt", "eins\n", Placement::only_if_free, Durability::forced).ok());
    EXPECT_EQ(std::exchange(disk.steps, {}), forced_write());
    const FileWriteResult cached = write_whole_file(disk, "a.txt", "zwei\n", Placement::replace, Durability::cached);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(std::exchange(disk.steps, {}), cached_write());
    EXPECT_EQ(cached.state, system_disk().state("a.txt"));
    EXPECT_EQ(read_text("a.txt"), "zwei\n");

    const FileWriteResult taken = write_whole_file(disk, "a.txt", "drei\n", Placement::only_if_free);
    EXPECT_EQ(taken.kind, FileWriteResult::Kind::name_taken);
    EXPECT_EQ(std::exchange(disk.steps, {}),
              (std::vector<Step>{Step::write, Step::force_file, Step::move, Step::remove}))
        << "the temporary file goes; the folder is not forced for a move that did not happen";
    EXPECT_EQ(read_text("a.txt"), "zwei\n");
    EXPECT_EQ(cwd.files().size(), 1u);
}

}  // namespace
}  // namespace fok
