// The report writer against real files: the exact bytes it writes, how the
// running segment shows, and every way the file can fail to be written
// without harming what was there before.
#include "utils/report.h"
#include "app/report/report_file.h"

#include "platform/crash_log.h"
#include "platform/files.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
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

using test::FakeClock;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

using test::TempCwd;

Instant at_secs(double s) {
    return Instant{static_cast<std::int64_t>(s * 1e9)};
}

std::string create_error_line(const std::string& path, int err) {
    return "Fehler beim Erstellen der Datei " + path + ": " + std::generic_category().message(err) + "\n";
}

TEST(ReportWriter, WritesExactBytesWithUmlautsAndEmoji) {
    TempCwd cwd;
    ActivityTable table;
    table.credit("Bücher – Übersicht", Duration{2710, 400'000'000});
    table.credit("🎉 Party 😴 💤", Duration::from_secs(1013));
    table.credit("Tabellen - Budget", Duration{0, 600'000'000});
    // 60.5 s running plus 0.6 s stored: the nanoseconds carry into a second.
    // The total is exactly what the lines hold: 2710.4 + 1013 + 61.1 s.
    FakeClock clock(at_secs(1060.5));
    const std::string path = "Bericht_Übung.txt";

    ASSERT_TRUE(write_report(table, "Tabellen - Budget", at_secs(1000), false, path, clock));

    EXPECT_EQ(read_file(cwd.dir() / fs::path(path)),
              "Gesamtzeit: 01:03:04\n"
              "Bücher – Übersicht: 00:45:10\n"
              "🎉 Party 😴 💤: 00:16:53\n"
              "Tabellen - Budget: 00:01:01\n");
    EXPECT_LE(clock.reads, 1) << "the running segment must come from one clock reading";
    EXPECT_FALSE(cwd.has_panic_log());
}

TEST(ReportWriter, ReplacesAnExistingFileInsteadOfAppending) {
    TempCwd cwd;
    write_file("bericht.txt", std::string(5000, 'x') + "\nalte Zeile: 99:99:99\n");
    ActivityTable table;
    table.credit("Editor", Duration::from_secs(7));
    FakeClock clock(at_secs(10));

    ASSERT_TRUE(write_report(table, "Editor", at_secs(10), true, "bericht.txt", clock));

    EXPECT_EQ(read_file("bericht.txt"), "Gesamtzeit: 00:00:07\nEditor: 00:00:07\n");
}

struct Entry {
    std::string title;
    Duration stored;
};

struct LinesCase {
    const char* name;
    std::vector<Entry> entries;
    std::string current_title;
    bool paused;
    double running_secs;  // clock minus segment start
    std::string expected;
};

class ReportLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ReportLines, MatchTheTableAndTheRunningSegmentLargestFirst) {
    const LinesCase& c = GetParam();
    TempCwd cwd;
    ActivityTable table;
    for (const Entry& e : c.entries) table.credit(e.title, e.stored);
    FakeClock clock(at_secs(500 + c.running_secs));

    ASSERT_TRUE(write_report(table, c.current_title, at_secs(500), c.paused, "r.txt", clock));

    EXPECT_EQ(read_file("r.txt"), c.expected);
    EXPECT_LE(clock.reads, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLines,
    ::testing::Values(
        LinesCase{"counting_adds_running_segment_to_current_only",
                  {{"A", Duration::from_secs(10)}, {"B", Duration::from_secs(20)}},
                  "B",
                  false,
                  5.0,
                  "Gesamtzeit: 00:00:35\nB: 00:00:25\nA: 00:00:10\n"},
        LinesCase{"paused_writes_stored_time_only",
                  {{"A", Duration::from_secs(10)}, {"B", Duration::from_secs(20)}},
                  "B",
                  true,
                  5.0,
                  "Gesamtzeit: 00:00:30\nB: 00:00:20\nA: 00:00:10\n"},
        LinesCase{"current_without_entry_sorts_by_its_running_segment",
                  {{"A", Duration::from_secs(10)}, {"B", Duration::from_secs(50)}},
                  "Neu",
                  false,
                  42.7,
                  "Gesamtzeit: 00:01:42\nB: 00:00:50\nNeu: 00:00:42\nA: 00:00:10\n"},
        // The order the titles came in, 0, 6, 11, 6, 6 s, reads
        // as unsorted; equal times keep it.
        LinesCase{"largest_first_ties_in_the_order_titles_came",
                  {{"Anmeldung", Duration::from_secs(0)},
                   {"Editor", Duration::from_secs(6)},
                   {"Browser", Duration::from_secs(11)},
                   {"Terminal", Duration::from_secs(6)}},
                  "Mail",
                  false,
                  6.0,
                  "Gesamtzeit: 00:00:29\nBrowser: 00:00:11\nEditor: 00:00:06\nTerminal: 00:00:06\n"
                  "Mail: 00:00:06\nAnmeldung: 00:00:00\n"},
        LinesCase{"running_segment_moves_the_current_line_up",
                  {{"A", Duration::from_secs(30)}, {"B", Duration::from_secs(20)}, {"C", Duration::from_secs(10)}},
                  "C",
                  false,
                  25.0,
                  "Gesamtzeit: 00:01:25\nC: 00:00:35\nA: 00:00:30\nB: 00:00:20\n"},
        LinesCase{"paused_current_without_entry_shows_zero",
                  {{"A", Duration::from_secs(10)}},
                  "Neu",
                  true,
                  42.7,
                  "Gesamtzeit: 00:00:10\nA: 00:00:10\nNeu: 00:00:00\n"},
        LinesCase{"right_after_start_total_and_one_title",
                  {},
                  "Unbekanntes Fenster",
                  false,
                  3.4,
                  "Gesamtzeit: 00:00:03\nUnbekanntes Fenster: 00:00:03\n"},
        LinesCase{"hours_widen_and_fractions_are_dropped",
                  {{"Lang", Duration::from_secs(100 * 3600)}, {"Kurz", Duration{59, 900'000'000}}},
                  "Lang",
                  true,
                  0.0,
                  "Gesamtzeit: 100:00:59\nLang: 100:00:00\nKurz: 00:00:59\n"},
        LinesCase{"total_of_exactly_100_hours",
                  {{"Lang", Duration::from_secs(360000)}},
                  "X",
                  true,
                  0.0,
                  "Gesamtzeit: 100:00:00\nLang: 100:00:00\nX: 00:00:00\n"},
        LinesCase{"titles_with_separator_and_line_break_unchanged",
                  {{"a: b\nc", Duration::from_secs(5)}, {" Leer am Rand ", Duration::from_secs(1)}},
                  "a: b\nc",
                  false,
                  0.0,
                  "Gesamtzeit: 00:00:06\na: b\nc: 00:00:05\n Leer am Rand : 00:00:01\n"}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(ReportWriter, MissingFolderCreatesNothingAndLogsOneLine) {
    TempCwd cwd;
    FakeClock clock(at_secs(1));
    EXPECT_FALSE(write_report({}, "X", at_secs(0), false, "fehlt/bericht.txt", clock));

    EXPECT_FALSE(fs::exists("fehlt"));
    EXPECT_EQ(cwd.panic_log(), create_error_line("fehlt/bericht.txt", ENOENT));
}

TEST(ReportWriter, CreationFailureAppendsToAnExistingLog) {
    TempCwd cwd;
    write_file(k_panic_log_name, "Panik: frühere Zeile\n");
    FakeClock clock(at_secs(1));
    EXPECT_FALSE(write_report({}, "X", at_secs(0), false, "fehlt/a.txt", clock));
    EXPECT_EQ(cwd.panic_log(), "Panik: frühere Zeile\n" + create_error_line("fehlt/a.txt", ENOENT));
}

TEST(ReportWriter, PathThatIsAFolderIsNotWritten) {
    TempCwd cwd;
    fs::create_directory("ordner");
    FakeClock clock(at_secs(1));
    EXPECT_FALSE(write_report({}, "X", at_secs(0), false, "ordner", clock));
    EXPECT_TRUE(fs::is_directory("ordner"));
    EXPECT_TRUE(fs::is_empty("ordner"));
    EXPECT_EQ(cwd.panic_log(), create_error_line("ordner", EISDIR));
    EXPECT_EQ(cwd.files().size(), 2u) << "a temporary file was left behind";
}

// A link to the report is followed: the file it points to gets the report and
// the link stays a link.
TEST(ReportWriter, LinkToTheFileIsFollowedNotReplaced) {
    TempCwd cwd;
    fs::create_directory("echt");
    write_file("echt/bericht.txt", "alt\n");
    fs::create_symlink("echt/bericht.txt", "verweis.txt");
    FakeClock clock(at_secs(1));
    ASSERT_TRUE(write_report({}, "X", at_secs(0), true, "verweis.txt", clock));
    EXPECT_TRUE(fs::is_symlink("verweis.txt"));
    EXPECT_EQ(read_file("echt/bericht.txt"), "Gesamtzeit: 00:00:00\nX: 00:00:00\n");
}

// /proc refuses new files whoever asks, root included.
TEST(ReportWriter, FolderThatRefusesNewFilesEvenForRoot) {
    TempCwd cwd;
    FakeClock clock(at_secs(1));
    const std::string path = "/proc/self/fok_bericht.txt";
    EXPECT_FALSE(write_report({}, "X", at_secs(0), false, path, clock));
    EXPECT_FALSE(fs::exists(path));
    const std::string log = cwd.panic_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(log.rfind("Fehler beim Erstellen der Datei " + path + ": ", 0), 0u) << log;
    EXPECT_GT(log.size(), ("Fehler beim Erstellen der Datei " + path + ": \n").size()) << "error text missing";
}

// A read-only folder: permission bits stop nothing for root, so the write
// runs in a child that has given up root (uid/gid 65534) first.
TEST(ReportWriter, ReadOnlyFolderForAnUnprivilegedUser) {
    TempCwd cwd;
    fs::create_directory("nur_lesen");
    fs::create_directory("log");
    fs::permissions(cwd.dir(), fs::perms::all, fs::perm_options::add);  // reachable for the child
    fs::permissions("nur_lesen",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::permissions("log", fs::perms::all, fs::perm_options::replace);
    const std::string target = (cwd.dir() / "nur_lesen" / "bericht.txt").string();

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(10);
        }
        if (::chdir("log") != 0) ::_exit(11);
        FakeClock clock(at_secs(1));
        const bool ok = write_report({}, "X", at_secs(0), false, target, clock);
        ::_exit(ok ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 10) << "could not drop privileges";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the writer reported success in a read-only folder";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(read_file(cwd.dir() / "log" / k_panic_log_name), create_error_line(target, EACCES));
}

TEST(ReportWriter, FullDiskIsANoWithoutLogLine) {
    TempCwd cwd;
    ActivityTable table;
    table.credit("Editor", Duration::from_secs(3));
    FakeClock clock(at_secs(1));
    EXPECT_FALSE(write_report(table, "Editor", at_secs(0), false, "/dev/full", clock));
    EXPECT_FALSE(cwd.has_panic_log());
}

// A write that fails midway (here a file size limit, which root obeys too)
// says no, logs nothing, leaves the earlier file of that name as it was and
// no temporary file behind.
TEST(ReportWriter, WriteFailingMidwayLeavesTheEarlierFileWhole) {
    TempCwd cwd;
    ActivityTable table;
    for (int i = 0; i < 5000; ++i) table.credit("Fenster Nummer " + std::to_string(i), Duration::from_secs(i));
    FakeClock clock(at_secs(1));
    ASSERT_TRUE(write_report(table, "Fenster Nummer 7", at_secs(0), true, "voll.txt", clock));
    const std::string complete = read_file("voll.txt");
    ASSERT_GT(complete.size(), 100'000u);

    const std::string earlier = "Gesamtzeit: 01:00:00\nvom Vormittag: 01:00:00\n";
    write_file("begrenzt.txt", earlier);

    constexpr rlim_t limit = 70'000;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(10);
        FakeClock child_clock(at_secs(1));
        const bool ok = write_report(table, "Fenster Nummer 7", at_secs(0), true, "begrenzt.txt", child_clock);
        ::_exit(ok ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "a cut-off write must be a no";
    EXPECT_EQ(read_file("begrenzt.txt"), earlier);
    EXPECT_EQ(cwd.files().size(), 2u) << "a temporary file was left behind";
    EXPECT_FALSE(cwd.has_panic_log());
}

// Whether a file still holds what the run wrote, asked of the real file
// system: only the very bytes count, and a name that is no regular file is
// never read (a pipe there must not hold the caller).
TEST(DiskReadsAs, OnlyTheVeryBytesCount) {
    TempCwd cwd;
    Disk& disk = system_disk();
    const std::string ours = "Gesamtzeit: 00:00:10\nEditor: 00:00:10\n";
    ASSERT_TRUE(write_whole_file(disk, "bericht.txt", ours, Placement::only_if_free, Durability::cached).ok());
    EXPECT_TRUE(disk.reads_as("bericht.txt", ours));
    std::string same_length = ours;
    same_length[same_length.size() - 2] = '1';
    // Longer than one read, so that the comparison goes on past the first.
    const std::string long_text(200 * 1024 + 7, 'x');
    ASSERT_TRUE(write_whole_file(disk, "lang.txt", long_text, Placement::only_if_free, Durability::cached).ok());
    std::string long_other = long_text;
    long_other.back() = 'y';
    struct Case {
        const char* name;
        std::string path;
        std::string contents;
        bool expected;
    };
    ASSERT_EQ(::mkfifo("leitung", 0600), 0) << std::strerror(errno);
    ASSERT_EQ(::mkdir("ordner", 0700), 0);
    const Case cases[] = {
        {"one byte other", "bericht.txt", same_length, false},
        {"shorter", "bericht.txt", ours.substr(0, ours.size() - 1), false},
        {"longer", "bericht.txt", ours + "\n", false},
        {"long, the same", "lang.txt", long_text, true},
        {"long, the last byte other", "lang.txt", long_other, false},
        {"missing", "fehlt.txt", ours, false},
        {"a pipe nobody writes", "leitung", "", false},
        {"a folder", "ordner", "", false},
    };
    for (const Case& c : cases) {
        auto asked = std::async(std::launch::async, [&] { return disk.reads_as(c.path, c.contents); });
        ASSERT_EQ(asked.wait_for(test::k_patience), std::future_status::ready) << c.name << ": held the caller";
        EXPECT_EQ(asked.get(), c.expected) << c.name;
    }
}

// Saving onto a pipe: with nobody reading it fails at once with the
// creation line; a reader that takes everything gets the whole report; one
// that takes nothing, or leaves halfway, fails the write. None of them holds
// the caller: the GUI thread writes the report the dialog picked.
class OntoAPipe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::mkfifo(k_pipe, 0600), 0) << std::strerror(errno); }

    // write_report on another thread, so that a write that blocks fails the
    // test instead of hanging it; a reader opened then sets it free.
    std::optional<bool> write_guarded(const ActivityTable& table) {
        auto done = std::async(std::launch::async, [&table] {
            FakeClock clock(at_secs(1));
            return write_report(table, "X", at_secs(0), true, k_pipe, clock);
        });
        if (done.wait_for(test::k_patience) == std::future_status::ready) return done.get();
        const int rescue = ::open(k_pipe, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char sink[4096];
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            while (::read(rescue, sink, sizeof sink) > 0) {
            }
        }
        ::close(rescue);
        return std::nullopt;
    }

    // More than a pipe holds (64 KiB), so the writer must wait for room.
    static ActivityTable big_table() {
        ActivityTable table;
        for (int i = 0; i < 5000; ++i) table.credit("Fenster Nummer " + std::to_string(i), Duration::from_secs(i));
        return table;
    }

    // Reads from `fd` until the writer has been and gone, or `limit` bytes.
    static std::string read_from(int fd, std::size_t limit = std::string::npos) {
        std::string got;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + test::k_patience;
        while (got.size() < limit && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - got.size()));
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 && !got.empty()) {
                break;  // the writer closed its end
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return got;
    }

    static constexpr const char* k_pipe = "leitung";
    TempCwd cwd;
};

TEST_F(OntoAPipe, NobodyReadingFailsAtOnceAndLogsTheCreationLine) {
    ActivityTable table;
    table.credit("Editor", Duration::from_secs(3));
    const std::optional<bool> ok = write_guarded(table);
    ASSERT_TRUE(ok.has_value()) << "the write waited for a reader";
    EXPECT_FALSE(*ok);
    EXPECT_EQ(cwd.panic_log(), create_error_line(k_pipe, ENXIO));
    EXPECT_TRUE(fs::is_fifo(k_pipe)) << "the pipe was replaced";
}

TEST_F(OntoAPipe, AReaderGetsTheWholeReport) {
    const ActivityTable table = big_table();
    const int reader = ::open(k_pipe, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string got;
    std::thread drain([&] { got = read_from(reader); });
    const std::optional<bool> ok = write_guarded(table);
    drain.join();
    ::close(reader);
    ASSERT_TRUE(ok.has_value()) << "the write never ended";
    EXPECT_TRUE(*ok);
    FakeClock clock(at_secs(1));
    const std::string expected = report_text_now(table, "X", at_secs(0), true, clock);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_FALSE(cwd.has_panic_log());
}

TEST_F(OntoAPipe, AReaderThatTakesNothingFailsTheWriteInsteadOfHoldingIt) {
    const int reader = ::open(k_pipe, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::optional<bool> ok = write_guarded(big_table());
    ::close(reader);
    ASSERT_TRUE(ok.has_value()) << "a stalled reader held the writer";
    EXPECT_FALSE(*ok);
    EXPECT_FALSE(cwd.has_panic_log()) << "a write that failed midway logs nothing";
}

// A reader that keeps taking a little (a page at a time, well within
// k_in_place_stall each) never stalls the write, yet at that pace the report
// would hold the writer far beyond k_in_place_deadline: the write fails then
// instead, having handed over only part of it.
TEST_F(OntoAPipe, AReaderThatTricklesFailsTheWriteAtTheDeadline) {
    using Steady = std::chrono::steady_clock;
    const ActivityTable table = big_table();
    FakeClock text_clock(at_secs(1));
    const std::size_t whole = report_text_now(table, "X", at_secs(0), true, text_clock).size();
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto every = k_in_place_stall / 4;
    // At that pace the report would take more than twice the deadline.
    ASSERT_GT(static_cast<std::int64_t>(whole / page) * every, 2 * k_in_place_deadline);

    const int reader = ::open(k_pipe, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<bool> writing{true};
    std::size_t got = 0;
    std::thread trickle([&] {
        char buf[1 << 16];
        while (writing) {
            std::this_thread::sleep_for(every);
            const ssize_t n = ::read(reader, buf, page);
            if (n > 0) got += static_cast<std::size_t>(n);
        }
        // What the writer left in the pipe before it gave up.
        for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got += static_cast<std::size_t>(n);
    });
    const Steady::time_point start = Steady::now();
    const std::optional<bool> ok = write_guarded(table);
    const auto took = Steady::now() - start;
    writing = false;
    trickle.join();
    ::close(reader);
    ASSERT_TRUE(ok.has_value()) << "a trickling reader held the writer";
    EXPECT_FALSE(*ok);
    EXPECT_LT(got, whole) << "the whole report went through";
    // Given up by the deadline, not by a stall, and not much after it.
    EXPECT_GE(took, k_in_place_deadline);
    EXPECT_LT(took, k_in_place_deadline + k_in_place_stall);
    EXPECT_FALSE(cwd.has_panic_log()) << "a write that failed midway logs nothing";
}

// The reader goes after the first bytes: the write fails with EPIPE, and the
// signal that comes with it does not end the process (this test's keeps
// SIGPIPE's default, which would).
TEST_F(OntoAPipe, AReaderThatLeavesFailsTheWrite) {
    ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
    const int reader = ::open(k_pipe, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::thread leave([&] {
        read_from(reader, 4096);
        ::close(reader);
    });
    const std::optional<bool> ok = write_guarded(big_table());
    leave.join();
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(*ok);
}

TEST(ReportWriter, UmlautPathIsWrittenUnderThatName) {
    TempCwd cwd;
    fs::create_directory(fs::path("Größe"));
    FakeClock clock(at_secs(1));
    const std::string path = (cwd.dir() / fs::path("Größe") / fs::path("Übung_Aktivität.txt")).string();
    ASSERT_TRUE(write_report({}, "X", at_secs(0), true, path, clock));
    EXPECT_EQ(read_file(cwd.dir() / fs::path("Größe") / fs::path("Übung_Aktivität.txt")),
              "Gesamtzeit: 00:00:00\nX: 00:00:00\n");
}

std::string two_digits(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

std::string local_date_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::to_string(tm.tm_year + 1900) + two_digits(tm.tm_mon + 1) + two_digits(tm.tm_mday);
}

// Each line's time reads as format_duration writes it, at every width of
// the hours, whatever way the text is put together.
TEST(ReportText, LineTimesAreFormatDurationsAtEveryWidth) {
    // Largest first, as the lines come.
    const Duration times[] = {{std::numeric_limits<std::uint64_t>::max() / 2, 0},
                              {360'000, 0},
                              {359'999, 0},
                              {36'000, 0},
                              {9 * 3600 + 59 * 60 + 59, 0},
                              {3600, 0},
                              {3599, 0},
                              {60, 0},
                              {59, 999'999'999},
                              {0, 0}};
    ActivityTable table;
    std::string expected;
    for (std::size_t i = 0; i < std::size(times); ++i) {
        const std::string title = "Fenster " + std::to_string(i);
        table.credit(title, times[i]);
        expected += title + ": " + format_duration(times[i]) + "\n";
    }
    // The window in front, paused before its first credit: after the entry
    // it ties with.
    expected = "Gesamtzeit: " + format_duration(table.sum()) + "\n" + expected + "Neu: 00:00:00\n";
    EXPECT_EQ(report_text(Reading(table, "Neu", Instant{}, /*is_paused=*/true, Instant{})), expected);
}

TEST(ReportFileName, IsTheLocalDateThenAktivitaet) {
    const std::string before = local_date_now();
    const std::string name = report_file_name();
    const std::string after = local_date_now();
    const std::string suffix = "_Aktivität.txt";
    ASSERT_EQ(name.size(), 8 + suffix.size()) << name;
    EXPECT_TRUE(std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) << name;
    EXPECT_EQ(name.substr(8), suffix);
    EXPECT_TRUE(name == before + "_Aktivität.txt" || name == after + "_Aktivität.txt") << name;
}

TEST(ReportFileName, NumberedNamesGoBeforeTheExtension) {
    struct Case {
        std::string name;
        unsigned n;
        std::string expected;
    };
    for (const Case& c : {Case{"20250305_Aktivität.txt", 1, "20250305_Aktivität.txt"},
                          Case{"20250305_Aktivität.txt", 2, "20250305_Aktivität (2).txt"},
                          Case{"20250305_Aktivität.txt", 137, "20250305_Aktivität (137).txt"},
                          Case{"ohne_endung", 3, "ohne_endung (3)"}, Case{".versteckt", 2, ".versteckt (2)"}}) {
        EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected);
    }
}

}  // namespace
}  // namespace fok
