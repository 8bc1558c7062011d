// The report written when the program ends, against real file systems: a
// second report of the day never replaces the first, reports written at the
// same moment never mix, a full disk leaves the earlier report whole, and a
// working folder that refuses the report sends it to the documents folder
// with a line saying why.
#include "app/report/kept_report.h"
#include "app/report/report_file.h"
#include "app/report/save_flow.h"
#include "app/tracking/tracking.h"
#include "platform/crash_log.h"
#include "support/fakes.h"
#include "support/scoped_env.h"
#include "support/temp_cwd.h"
#include "support/temp_home.h"
#include "utils/report.h"
#include "utils/xdg_user_dirs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fok {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempCwd;

void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

// A table that makes a report of many lines, different for every `seed`.
ActivityTable table_for(int seed, int lines) {
    ActivityTable table;
    for (int i = 0; i < lines; ++i) {
        table.credit("Lauf " + std::to_string(seed) + " – Fenster " + std::to_string(i), Duration::from_secs(i));
    }
    return table;
}

// The exit report of `table` (paused, so the clock adds nothing).
void save(const ActivityTable& table) {
    test::FakeClock clock(Instant{10'000'000'000});
    write_exit_report(table, "Lauf", Instant{}, true, clock);
}

std::string expected_text(const ActivityTable& table) {
    return report_text(Reading(table, "Lauf", Instant{}, /*is_paused=*/true, Instant{}));
}

bool has_temporary_file(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
    }
    return false;
}

// Runs `body` in a forked child and returns its exit code (-1: it crashed).
int in_child(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -2;
    if (pid == 0) ::_exit(body());
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool drop_root() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

using Home = test::TempHome;

TEST(ExitReport, LaterReportsOfTheDayTakeTheNextFreeName) {
    TempCwd cwd;
    const std::string name = report_file_name();
    std::vector<std::string> texts;
    for (int run = 0; run < 3; ++run) {
        const ActivityTable table = table_for(run, 3);
        save(table);
        texts.push_back(expected_text(table));
    }
    EXPECT_EQ(read_text(cwd.dir() / fs::path(name)), texts[0]);
    EXPECT_EQ(read_text(cwd.dir() / fs::path(numbered_file_name(name, 2))), texts[1]);
    EXPECT_EQ(read_text(cwd.dir() / fs::path(numbered_file_name(name, 3))), texts[2]);
    EXPECT_EQ(cwd.files().size(), 3u);
}

// Several instances ending at one moment in one folder: each report is
// complete under a name of its own. Rounds give the race more chances.
TEST(ExitReport, InstancesEndingTogetherKeepOneCompleteFileEach) {
    constexpr int k_instances = 6;
    constexpr int k_rounds = 5;
    std::vector<ActivityTable> tables;
    std::set<std::string> expected;
    for (int i = 0; i < k_instances; ++i) {
        tables.push_back(table_for(i, 4000));
        expected.insert(expected_text(tables.back()));
    }
    for (int round = 0; round < k_rounds; ++round) {
        TempCwd cwd;
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < k_instances; ++i) {
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                char c;
                // All start when the parent closes the pipe.
                while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
                }
                save(tables[static_cast<std::size_t>(i)]);
                ::_exit(0);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::set<std::string> found;
        for (const std::string& name : cwd.files()) found.insert(read_text(cwd.dir() / name));
        EXPECT_EQ(cwd.files().size(), static_cast<std::size_t>(k_instances)) << "round " << round;
        EXPECT_EQ(found, expected) << "round " << round << ": a report is missing, cut or mixed";
        EXPECT_FALSE(cwd.has_panic_log());
    }
}

// Mounts a small tmpfs at `dir` in a mount namespace of this (child) process
// only; as an ordinary user inside a user namespace of its own.
bool mount_small_tmpfs(const fs::path& dir) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return false;
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0777") == 0;
}

// Fills the file system of `dir` to the last byte.
void fill_up(const fs::path& dir) {
    const int fd = ::open((dir / "füllung").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

// Copies what a child saw on its private mount to where the test can read it.
void copy_out(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from)) {
        if (e.path().filename() == "füllung") continue;
        if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
    }
}

class FullDisk : public ::testing::Test {
protected:
    // In a child: the working folder is a full tmpfs holding this morning's
    // report; the exit report is written with `documents_on_full_disk`
    // deciding whether the documents folder can take it. What the full folder
    // holds afterwards is copied to `seen`, standard error to `stderr_file`.
    int run(bool documents_on_full_disk) {
        fs::create_directory(full);
        return in_child([&]() -> int {
            if (!mount_small_tmpfs(full)) return 20;
            write_file(full / fs::path(report_file_name()), earlier);
            if (documents_on_full_disk) {
                fs::create_directory(full / "heim");
                ::setenv("HOME", (full / "heim").c_str(), 1);
            }
            fill_up(full);
            const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (err < 0 || ::dup2(err, 2) < 0) return 21;
            if (::chdir(full.c_str()) != 0) return 22;
            save(table);
            std::fflush(stderr);
            copy_out(full, seen);
            return 0;
        });
    }

    TempCwd cwd;
    Home home;
    fs::path full = cwd.dir() / "voll";
    fs::path seen = cwd.dir() / "gesehen";
    fs::path stderr_file = cwd.dir() / "stderr.txt";
    const std::string earlier = "Gesamtzeit: 03:00:00\nvom Vormittag: 03:00:00\n";
    ActivityTable table = table_for(7, 300);
};

TEST_F(FullDisk, KeepsTheEarlierReportAndWritesToTheDocumentsFolder) {
    const int status = run(false);
    if (status == 20) GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
    ASSERT_EQ(status, 0);

    EXPECT_EQ(read_text(seen / fs::path(report_file_name())), earlier) << "the earlier report was touched";
    EXPECT_FALSE(has_temporary_file(seen)) << "a temporary file was left on the full disk";
    EXPECT_EQ(read_text(home.documents / fs::path(report_file_name())), expected_text(table));
    const std::string log = read_text(home.documents / "panic_log.txt");
    EXPECT_NE(log.find("Bericht nach "), std::string::npos) << log;
    EXPECT_NE(log.find(std::generic_category().message(ENOSPC)), std::string::npos) << "says why: " << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(read_text(stderr_file), "");
}

TEST_F(FullDisk, WithNowhereToWriteSaysSoOnStandardError) {
    const int status = run(true);
    if (status == 20) GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
    ASSERT_EQ(status, 0);

    EXPECT_EQ(read_text(seen / fs::path(report_file_name())), earlier);
    EXPECT_FALSE(has_temporary_file(seen));
    const std::string err = read_text(stderr_file);
    EXPECT_EQ(err.rfind("Fokulator: Bericht nicht gespeichert: ", 0), 0u) << err;
    EXPECT_NE(err.find(std::generic_category().message(ENOSPC)), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
}

// The disk fills while the box is ticked: the kept file keeps its last whole
// report, no other name is tried on the full disk, and the run goes on in
// the documents folder, there to the end.
TEST_F(FullDisk, AKeptReportGoesOnInTheDocumentsFolderWhenItsDiskFills) {
    const fs::path text_file = cwd.dir() / "final.txt";
    fs::create_directory(full);
    const int status = in_child([&]() -> int {
        if (!mount_small_tmpfs(full)) return 20;
        if (::chdir(full.c_str()) != 0) return 22;
        test::FakeSeams fakes;
        ActivityApp app(fakes.seams());
        app.save_on_exit = true;
        const auto live = [&](std::uint64_t seconds) {
            for (std::uint64_t i = 0; i < seconds; ++i) {
                fakes.clock.advance(Duration::from_secs(1));
                fakes.input.wiggle();
                tracking_step(app);
                keep_report(app);
            }
        };
        live(12);
        if (!fs::exists(report_file_name())) return 23;
        fill_up(full);
        live(KeptReport::k_rewrite_every.secs);
        if (app.kept_report.take_note().find("nimmt den Bericht nicht mehr auf") == std::string::npos) return 24;
        live(30);
        save_at_exit(app);
        write_file(text_file,
                   report_text_now(app.window_times, app.current_title, app.segment_start, app.is_paused, fakes.clock));
        copy_out(full, seen);
        return 0;
    });
    if (status == 20) GTEST_SKIP() << "no tmpfs can be mounted here (needs root or user namespaces)";
    ASSERT_EQ(status, 0) << "23: no claim, 24: the move was not told";

    const std::string first = report_file_name();
    const std::string frozen = read_text(seen / fs::path(first));
    EXPECT_EQ(frozen.rfind("Gesamtzeit: 00:00:1", 0), 0u) << "the last whole report before the disk filled: " << frozen;
    EXPECT_FALSE(has_temporary_file(seen));
    EXPECT_FALSE(fs::exists(seen / fs::path(numbered_file_name(first, 2))))
        << "another name was tried on the full disk";
    EXPECT_EQ(read_text(home.documents / fs::path(first)), read_text(text_file)) << "the whole run, to the end";
    const std::string log = read_text(home.documents / "panic_log.txt");
    EXPECT_NE(log.find(std::generic_category().message(ENOSPC)), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// A program started in a folder it may not write to (an install folder):
// the report goes to the documents folder, with the reason logged there.
TEST(ExitReport, UnwritableWorkingFolderSendsTheReportToTheDocumentsFolder) {
    TempCwd cwd;
    Home home;
    const fs::path locked = cwd.dir() / "programm";
    fs::create_directory(locked);
    fs::permissions(cwd.dir(), fs::perms::all, fs::perm_options::add);
    fs::permissions(locked,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::permissions(home.dir, fs::perms::all, fs::perm_options::add);
    fs::permissions(home.documents, fs::perms::all, fs::perm_options::add);
    const ActivityTable table = table_for(3, 5);

    const int status = in_child([&]() -> int {
        if (!drop_root()) return 10;
        if (::chdir(locked.c_str()) != 0) return 11;
        save(table);
        return 0;
    });
    ASSERT_EQ(status, 0);

    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_EQ(read_text(home.documents / fs::path(report_file_name())), expected_text(table));
    const std::string log = read_text(home.documents / "panic_log.txt");
    EXPECT_NE(log.find(locked.string()), std::string::npos) << "names the folder that refused: " << log;
    EXPECT_NE(log.find(std::generic_category().message(EACCES)), std::string::npos) << log;
}

TEST(ExitReport, DeletedWorkingFolderSendsTheReportToTheDocumentsFolder) {
    TempCwd cwd;
    Home home;
    const fs::path gone = cwd.dir() / "weg";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    const ActivityTable table = table_for(4, 2);
    save(table);
    fs::current_path(cwd.dir());

    EXPECT_EQ(read_text(home.documents / fs::path(report_file_name())), expected_text(table));
    EXPECT_NE(read_text(home.documents / "panic_log.txt").find("(gelöscht)"), std::string::npos);
}

TEST(XdgUserDirs, ReadsTheDocumentsEntryAsDesktopsWriteIt) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const std::string key = "XDG_DOCUMENTS_DIR";
    for (const Case& c : std::vector<Case>{
             {"home_relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/anna/Dokumente"},
             {"absolute", "XDG_DOCUMENTS_DIR=\"/daten/Dokumente\"\n", "/daten/Dokumente"},
             {"escaped_quote_and_blank", "XDG_DOCUMENTS_DIR=\"$HOME/Meine \\\"Ablage\\\"\"\n",
              "/home/anna/Meine \"Ablage\""},
             {"last_entry_wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "/home/anna/B"},
             {"comment_and_other_keys", "# XDG_DOCUMENTS_DIR=\"$HOME/X\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n",
              std::nullopt},
             {"home_itself_means_unset", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", std::nullopt},
             {"unquoted_is_malformed", "XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", std::nullopt},
             {"relative_is_malformed", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", std::nullopt},
             {"prefix_of_another_variable", "XDG_DOCUMENTS_DIR=\"$HOMEPAGE/x\"\n", std::nullopt},
             {"empty_file", "", std::nullopt},
         }) {
        EXPECT_EQ(xdg_user_dir(c.text, key, "/home/anna"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace fok
