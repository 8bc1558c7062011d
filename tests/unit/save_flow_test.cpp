// The save flow with a scripted dialog on a real worker thread: one dialog at
// a time, the report built at pick-up, the status texts, exit while a dialog
// is open, and the report written at exit.
#include "app/report/save_flow.h"

#include "app/report/report_file.h"
#include "app/tracking/tracking.h"
#include "audio/audio.h"
#include "platform/crash_log.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fok {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::k_patience;

using test::ScriptedDialog;

using Kind = SaveDialogResult::Kind;

SaveDialogResult picked(std::string path) {
    return ScriptedDialog::picked(std::move(path));
}
SaveDialogResult cancelled() {
    return ScriptedDialog::cancelled();
}
SaveDialogResult failing(Kind kind, std::string reason) {
    return ScriptedDialog::failing(kind, std::move(reason));
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using test::TempCwd;

// The seams of one app plus the app itself; the dialog is shared with the
// worker, as the real one is.
struct Rig {
    explicit Rig(std::shared_ptr<ScriptedDialog> d = std::make_shared<ScriptedDialog>())
        : dialog(std::move(d)),
          app(std::make_unique<ActivityApp>(Seams{clock, probe, input, audio, dialog, textures, browser, disk})) {}

    // Frames until the answer has been handled (pending_save gone).
    bool poll_until_handled() {
        const auto deadline = std::chrono::steady_clock::now() + k_patience;
        while (app->pending_save) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            poll_save_result(*app, gui);
            if (app->pending_save) std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The worker drops its copy of the dialog as its very last act.
    bool wait_worker_gone(long holders) {
        const auto deadline = std::chrono::steady_clock::now() + k_patience;
        while (dialog.use_count() > holders) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    test::FakeClock clock;
    test::ScriptedProbe probe;
    test::ScriptedInput input;
    test::FakeAudio audio;
    test::CountingTextures textures;
    test::RecordingUrlOpener browser;
    test::RecordingDisk disk;
    test::FakeGui gui;
    std::shared_ptr<ScriptedDialog> dialog;
    std::unique_ptr<ActivityApp> app;
};

TEST(SaveFlow, DoubleClickOpensOneDialogWithTheDateName) {
    TempCwd cwd;
    Rig rig;
    start_save(*rig.app, rig.gui);
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    EXPECT_TRUE(rig.app->pending_save.has_value());
    EXPECT_FALSE(rig.app->status_message.has_value()) << "the second click shows nothing";

    rig.dialog->answer(cancelled());
    ASSERT_TRUE(rig.poll_until_handled());
    ASSERT_TRUE(rig.wait_worker_gone(2));  // the test and the app's seams remain
    EXPECT_EQ(rig.dialog->names(), std::vector<std::string>{report_file_name()});
}

TEST(SaveFlow, PollingWhileTheDialogIsOpenChangesNothing) {
    TempCwd cwd;
    Rig rig;
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    for (int i = 0; i < 5; ++i) poll_save_result(*rig.app, rig.gui);
    EXPECT_TRUE(rig.app->pending_save.has_value());
    EXPECT_FALSE(rig.app->status_message.has_value());
    EXPECT_EQ(rig.gui.repaints, 0);
    rig.dialog->answer(cancelled());
    ASSERT_TRUE(rig.poll_until_handled());
}

TEST(SaveFlow, CancelShowsStatusAndWritesNothing) {
    TempCwd cwd;
    Rig rig;
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    rig.gui.now = 12.5;
    rig.dialog->answer(cancelled());
    ASSERT_TRUE(rig.poll_until_handled());

    EXPECT_EQ(rig.app->status_message, "Speichern abgebrochen.");
    EXPECT_EQ(rig.app->status_time, 12.5);
    EXPECT_GE(rig.gui.repaints, 1);
    EXPECT_TRUE(cwd.files().empty());
}

TEST(SaveFlow, ConfirmWritesTheCountsAsOfPickupNotClick) {
    TempCwd cwd;
    Rig rig;
    // Editor for 10 s, then the browser comes to the front.
    rig.clock.advance(Duration::from_secs(10));
    rig.probe.title = "Browser – Übersicht";
    tracking_step(*rig.app);
    rig.clock.advance(Duration::from_secs(2));
    tracking_step(*rig.app);

    start_save(*rig.app, rig.gui);  // click at 12 s
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    // The window keeps counting while the dialog is open.
    for (int i = 0; i < 28; ++i) {
        rig.clock.advance(Duration::from_secs(1));
        tracking_step(*rig.app);
        poll_save_result(*rig.app, rig.gui);
    }
    rig.clock.advance(Duration::from_millis(700));  // the writer reads the clock itself
    const fs::path target = cwd.dir() / "Bericht_Übung.txt";
    rig.dialog->answer(picked(target.string()));
    ASSERT_TRUE(rig.poll_until_handled());

    EXPECT_EQ(read_file(target),
              "Gesamtzeit: 00:00:40\n"
              "Browser – Übersicht: 00:00:30\n"
              "Editor: 00:00:10\n");
    EXPECT_EQ(rig.app->status_message, "Erfolgreich gespeichert unter: " + target.string());
    EXPECT_FALSE(fs::exists(cwd.dir() / k_panic_log_name));
}

TEST(SaveFlow, ANewDialogOpensAfterAResult) {
    TempCwd cwd;
    Rig rig;
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    rig.dialog->answer(cancelled());
    ASSERT_TRUE(rig.poll_until_handled());

    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(2));
    EXPECT_TRUE(rig.app->pending_save.has_value());
    rig.dialog->answer(picked("zweiter.txt"));
    ASSERT_TRUE(rig.poll_until_handled());
    EXPECT_EQ(rig.app->status_message, "Erfolgreich gespeichert unter: zweiter.txt");
    EXPECT_EQ(read_file("zweiter.txt"), "Gesamtzeit: 00:00:00\nEditor: 00:00:00\n");
    EXPECT_EQ(rig.dialog->names().size(), 2u);
}

struct OutcomeCase {
    const char* name;
    SaveDialogResult result;
    std::string status;
    bool logs;  // a line in panic_log.txt
};

class SaveOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(SaveOutcome, SetsTheStatusAndReleasesTheChannel) {
    const OutcomeCase& c = GetParam();
    TempCwd cwd;
    Rig rig;
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    rig.dialog->answer(c.result);
    ASSERT_TRUE(rig.poll_until_handled());
    EXPECT_EQ(rig.app->status_message, c.status);
    EXPECT_EQ(fs::exists(cwd.dir() / k_panic_log_name), c.logs);
    if (c.result.kind != Kind::picked) {
        EXPECT_TRUE(cwd.files().empty()) << "no path came back, so nothing may be written";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOutcome,
    ::testing::Values(
        OutcomeCase{"cancelled", cancelled(), "Speichern abgebrochen.", false},
        // Every way the dialog did not answer is told as itself, never as the
        // user's cancel, with the dialog's own words where it had some.
        OutcomeCase{"no_dialog_program", failing(Kind::unavailable, "weder zenity noch kdialog ist installiert"),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: weder zenity noch kdialog ist installiert.",
                    false},
        OutcomeCase{"dialog_program_would_not_start",
                    failing(Kind::unavailable, "zenity ließ sich nicht starten (Permission denied)"),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: zenity ließ sich nicht starten (Permission "
                    "denied).",
                    false},
        OutcomeCase{"windows_dialog_not_made",
                    failing(Kind::unavailable,
                            "Windows-Speicherdialog, CoCreateInstance: Klasse nicht registriert (0x80040154)"),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: Windows-Speicherdialog, CoCreateInstance: "
                    "Klasse nicht registriert (0x80040154).",
                    false},
        OutcomeCase{"no_dialog_unnamed", failing(Kind::unavailable, ""),
                    "Der Speichern-Dialog konnte nicht geöffnet werden.", false},
        OutcomeCase{"no_display", failing(Kind::failed, "zenity: cannot open display: :99"),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: zenity: cannot open display: :99.", false},
        OutcomeCase{"dialog_exit_code",
                    failing(Kind::failed, "zenity endete mit Exit-Code 255: This option is not available."),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: zenity endete mit Exit-Code 255: This "
                    "option is not available.",
                    false},
        OutcomeCase{"dialog_killed", failing(Kind::failed, "kdialog wurde durch das Signal SIGKILL beendet"),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: kdialog wurde durch das Signal SIGKILL "
                    "beendet.",
                    false},
        OutcomeCase{"dialog_show_failed",
                    failing(Kind::failed, "IFileSaveDialog::Show: Unbekannter Fehler (0x80004005)"),
                    "Der Speichern-Dialog konnte nicht geöffnet werden: IFileSaveDialog::Show: Unbekannter Fehler "
                    "(0x80004005).",
                    false},
        OutcomeCase{"dialog_failed_unnamed", failing(Kind::failed, ""),
                    "Der Speichern-Dialog konnte nicht geöffnet werden.", false},
        OutcomeCase{"missing_folder", picked("fehlt/bericht.txt"), "Fehler beim Speichern der Datei.", true},
        OutcomeCase{"full_disk", picked("/dev/full"), "Fehler beim Speichern der Datei.", false},
        // A file name that is not UTF-8 is written as chosen and shown with
        // a replacement character.
        OutcomeCase{"non_utf8_name", picked("bericht_\xFF.txt"),
                    "Erfolgreich gespeichert unter: bericht_\xEF\xBF\xBD.txt", false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// A pipe picked in the dialog that nobody reads: the save fails with the
// usual sentence at once, instead of holding the frame in open() until a
// reader comes (a reader opened after the patience frees a stuck test).
TEST(SaveFlow, APipeNobodyReadsFailsTheSaveWithoutWaiting) {
    TempCwd cwd;
    ASSERT_EQ(::mkfifo("leitung", 0600), 0);
    Rig rig;
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    rig.dialog->answer(picked("leitung"));
    auto handled = std::async(std::launch::async, [&rig] { return rig.poll_until_handled(); });
    const bool in_time = handled.wait_for(k_patience) == std::future_status::ready;
    if (!in_time) {
        const int rescue = ::open("leitung", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        handled.wait();
        ::close(rescue);
    }
    ASSERT_TRUE(in_time) << "the frame waited for a reader of the pipe";
    EXPECT_TRUE(handled.get());
    EXPECT_EQ(rig.app->status_message, "Fehler beim Speichern der Datei.");
    EXPECT_NE(cwd.panic_log().find("Fehler beim Erstellen der Datei leitung: "), std::string::npos);
}

// Closing the program while the dialog is open: the dialog is told to go
// away at once; whatever it answers later is dropped and nothing is written.
class ExitWhileWaiting : public ::testing::TestWithParam<bool> {};

// How late past the dialog's grace and slack the exit may come back on a
// busy machine.
constexpr auto k_exit_margin = 1s;

TEST_P(ExitWhileWaiting, CancelsTheDialogAndWritesNothingLater) {
    const bool dialog_obeys_cancel = GetParam();
    TempCwd cwd;
    Rig rig(std::make_shared<ScriptedDialog>(dialog_obeys_cancel));
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));

    // save_on_exit is clear: nothing is written. A dialog that never goes
    // holds the exit no longer than the dialog's own bound.
    auto exit = std::async(std::launch::async, [&] { save_at_exit(*rig.app); });
    const bool returned =
        exit.wait_for(k_save_dialog_kill_grace + k_save_dialog_end_slack + k_exit_margin) == std::future_status::ready;
    if (!returned) rig.dialog->answer(cancelled());  // let the exit go on
    exit.wait();
    EXPECT_TRUE(returned) << "the exit waited past the dialog's bound";
    EXPECT_TRUE(rig.dialog->saw_cancel());
    EXPECT_FALSE(rig.app->pending_save);
    rig.app.reset();

    if (!dialog_obeys_cancel) rig.dialog->answer(picked((cwd.dir() / "spaet.txt").string()));
    ASSERT_TRUE(rig.wait_worker_gone(1));
    EXPECT_TRUE(cwd.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ExitWhileWaiting, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "dialog_closes" : "dialog_answers_anyway");
});

// A dialog that takes a while to go after the cancel (the real one kills a
// dialog program that outstays its SIGTERM): the exit is over only once the
// worker has finished, since the program's end would cut it off.
TEST(SaveAtExit, WaitsForTheDialogToBeGone) {
    TempCwd cwd;
    Rig rig(std::make_shared<ScriptedDialog>(false));
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));

    std::atomic<bool> answered{false};
    std::thread late([&] {
        const auto deadline = std::chrono::steady_clock::now() + k_patience;
        while (!rig.dialog->saw_cancel() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        // Well inside the grace, but long after the cancel.
        std::this_thread::sleep_for(k_save_dialog_kill_grace / 4);
        answered = true;
        rig.dialog->answer(cancelled());
    });
    save_at_exit(*rig.app);
    const bool worker_done_first = answered;
    late.join();
    EXPECT_TRUE(rig.dialog->saw_cancel());
    EXPECT_TRUE(worker_done_first) << "the exit went on while the dialog was still being taken away";
    EXPECT_TRUE(cwd.files().empty());
}

// The dialog as the app sees it, on the worker: ask() passes to the scripted
// one, and the worker's thread, as it ends, takes a moment and then says so
// (its thread-local objects go last, after everything the worker did).
class ThreadEndWatch final : public SaveDialog {
public:
    ThreadEndWatch(std::shared_ptr<SaveDialog> inner, std::shared_ptr<std::atomic<bool>> ended)
        : inner_(std::move(inner)), ended_(std::move(ended)) {}
    SaveDialogResult ask(const std::string& suggested_name, Cancellation& cancel) override {
        thread_local EndOfThread end;
        end.ended = ended_;
        return inner_->ask(suggested_name, cancel);
    }

private:
    struct EndOfThread {
        std::shared_ptr<std::atomic<bool>> ended;
        ~EndOfThread() {
            // Long enough that an exit that does not wait for the thread is
            // over before it.
            std::this_thread::sleep_for(k_save_dialog_end_slack);
            if (ended) *ended = true;
        }
    };
    std::shared_ptr<SaveDialog> inner_;
    std::shared_ptr<std::atomic<bool>> ended_;
};

// The exit is over only once the worker's thread has ended, not merely its
// answer: the program's end must never meet it on its way out of the dialog.
TEST(SaveAtExit, JoinsTheWorkerThreadOnceItsDialogIsGone) {
    TempCwd cwd;
    Rig rig;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    rig.app->seams.save_dialog = std::make_shared<ThreadEndWatch>(rig.dialog, ended);
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    save_at_exit(*rig.app);
    EXPECT_TRUE(rig.dialog->saw_cancel());
    EXPECT_TRUE(ended->load()) << "the exit was over while the worker's thread still ran";
}

// A second save after an answer: the first worker is done, and its thread is
// joined before the next one starts.
TEST(StartSave, JoinsTheLastWorkerBeforeTheNext) {
    TempCwd cwd;
    Rig rig;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    rig.app->seams.save_dialog = std::make_shared<ThreadEndWatch>(rig.dialog, ended);
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    rig.dialog->answer(cancelled());
    ASSERT_TRUE(rig.poll_until_handled());
    start_save(*rig.app, rig.gui);
    EXPECT_TRUE(ended->load()) << "the next worker started beside the last one's thread";
    ASSERT_TRUE(rig.dialog->wait_for_calls(2));
    save_at_exit(*rig.app);
}

TEST(SaveAtExit, WritesTheDatedReportIntoTheWorkingDirectoryKeepingAnEarlierOne) {
    TempCwd cwd;
    Rig rig;
    const std::string name = report_file_name();
    const std::string earlier = "Gesamtzeit: 09:09:09\nvon heute morgen: 09:09:09\nnoch mehr\n";
    std::ofstream(name, std::ios::binary) << earlier;
    rig.clock.advance(Duration::from_secs(65));
    tracking_step(*rig.app);
    rig.app->save_on_exit = true;

    save_at_exit(*rig.app);

    EXPECT_EQ(read_file(name), earlier);
    EXPECT_EQ(read_file(numbered_file_name(name, 2)), "Gesamtzeit: 00:01:05\nEditor: 00:01:05\n");
    EXPECT_EQ(cwd.files().size(), 2u);
    EXPECT_FALSE(rig.app->status_message.has_value()) << "nothing is shown while the window closes";
}

TEST(SaveAtExit, WritesNothingWhenNotAskedTo) {
    TempCwd cwd;
    Rig rig;
    rig.clock.advance(Duration::from_secs(5));
    tracking_step(*rig.app);
    save_at_exit(*rig.app);
    EXPECT_TRUE(cwd.files().empty());
}

// The report is written whatever the open dialog does, before it is taken
// away.
TEST(SaveAtExit, DoesNotWaitForAnAnswerFromAnOpenDialog) {
    TempCwd cwd;
    Rig rig;
    rig.app->save_on_exit = true;
    start_save(*rig.app, rig.gui);
    ASSERT_TRUE(rig.dialog->wait_for_calls(1));
    save_at_exit(*rig.app);
    EXPECT_TRUE(fs::exists(report_file_name()));
    EXPECT_TRUE(rig.dialog->saw_cancel());
    rig.app.reset();
    ASSERT_TRUE(rig.wait_worker_gone(1));
}

// When no thread can be started, the user is told and no save is pending.
// A thread limit of zero binds only without root, so the child gives it up.
TEST(SaveFlow, ThreadThatCannotStartLeavesNoPendingSave) {
    TempCwd cwd;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(10);
        }
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(11);
        Rig rig;
        start_save(*rig.app, rig.gui);
        if (rig.app->pending_save) ::_exit(12);  // the thread did start: nothing shown
        if (!rig.app->status_message || rig.app->status_message->rfind("Speichern nicht möglich", 0) != 0) {
            ::_exit(13);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child crashed";
    ASSERT_NE(WEXITSTATUS(status), 10) << "could not drop privileges";
    ASSERT_NE(WEXITSTATUS(status), 12) << "thread limit had no effect here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace fok
