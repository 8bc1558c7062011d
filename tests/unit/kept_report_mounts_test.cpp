// The kept report on real file systems that hand a deleted file's number
// on, each an image mounted in a mount namespace of the test's own: ext4,
// which gives the next new file the number just freed, and exFAT, the file
// system of memory cards and sticks. The user deletes the run's file and
// another run claims its name: the run must not take that file for its own.
// Needs root (loop devices) and the file systems' tools; skips, saying why,
// without them.
#include "app/report/kept_report.h"
#include "app/report/report_file.h"
#include "app/report/save_flow.h"
#include "app/tracking/tracking.h"
#include "support/fakes.h"
#include "support/temp_cwd.h"
#include "utils/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fok {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempCwd;

// Exit statuses of the child beyond 0 (done).
constexpr int k_no_mount = 20;      // this machine cannot mount it: skip
constexpr int k_not_reused = 21;    // the case needs a reused number and got none
constexpr int k_no_claim = 22;      // the run made no file
constexpr int k_many_files = 23;    // the run's own rewrites made more than one file
constexpr int k_other_failed = 24;  // the other run could not write its file
constexpr int k_kept_number = 25;   // a held file's number passed on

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

// Runs a program by its argument vector, its output discarded; its exit
// status, or -1 when it could not run.
int run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FileSystem {
    const char* name;
    std::vector<std::string> make;  // the image's path follows
    // Each tried in turn until one mounts: "-t <type>" for mount -o loop.
    std::vector<std::string> types;
    // What statfs says of it, by each of those types.
    std::vector<long> magic;
    friend void PrintTo(const FileSystem& f, std::ostream* os) { *os << f.name; }
};

// Makes `image` a file system and mounts it at `dir`, in a mount namespace
// of this (child) process only.
bool mount_image(const FileSystem& system, const fs::path& image, const fs::path& dir) {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    {
        std::ofstream out(image, std::ios::binary);
        out.seekp(16 << 20);
        out.put('\0');
    }
    std::vector<std::string> make = system.make;
    make.push_back(image.string());
    if (run_program(make) != 0) return false;
    fs::create_directories(dir);
    for (std::size_t i = 0; i < system.types.size(); ++i) {
        if (run_program({"mount", "-o", "loop", "-t", system.types[i], image.string(), dir.string()}) != 0) continue;
        struct statfs st {};
        return ::statfs(dir.c_str(), &st) == 0 && static_cast<long>(st.f_type) == system.magic[i];
    }
    return false;
}

void unmount(const fs::path& dir) {
    // A FUSE file system's program ends with its mount; the loop device
    // goes with the last use of the mount.
    if (::umount(dir.c_str()) != 0) ::umount2(dir.c_str(), MNT_DETACH);
}

struct Case {
    FileSystem system;
    // Whether the run may hold its file (as on POSIX) or not (as on
    // Windows, where nothing is held).
    bool holds;
    // Whether the other run's file must, or must not, get the number the
    // run's file had; unset: as the file system likes.
    std::optional<bool> reused;
    const char* name;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

const FileSystem k_ext4{"ext4", {"mkfs.ext4", "-q", "-F"}, {"ext4"}, {0xEF53}};
// The kernel's own, or the FUSE one (exfat-fuse).
const FileSystem k_exfat{"exFAT", {"mkfs.exfat"}, {"exfat", "exfat-fuse"}, {0x2011BAB0, 0x65735546}};

class KeptReportOnRealFileSystems : public testing::TestWithParam<Case> {};

TEST_P(KeptReportOnRealFileSystems, AnotherRunsFileUnderTheDeletedNameIsNotTheRunsOwn) {
    const Case& c = GetParam();
    TempCwd cwd;
    const fs::path mounted = cwd.dir() / "platte";
    const fs::path seen = cwd.dir() / "gesehen";
    const std::string first = report_file_name();
    const std::string second = numbered_file_name(first, 2);
    const std::string other = "Gesamtzeit: 00:00:01\neiner anderen Sitzung: 00:00:01\n";
    const fs::path final_text = cwd.dir() / "final.txt";
    fs::create_directories(seen);

    const int status = in_child([&]() -> int {
        if (!mount_image(c.system, cwd.dir() / "abbild.img", mounted)) return k_no_mount;
        int result = 0;
        {
            if (::chdir(mounted.c_str()) != 0) return k_no_mount;
            test::FakeSeams fakes;
            fakes.disk.holds = c.holds;
            ActivityApp app(fakes.seams());
            app.save_on_exit = true;
            const auto live = [&](std::int64_t seconds) {
                for (std::int64_t i = 0; i < seconds; ++i) {
                    fakes.clock.advance(Duration::from_secs(1));
                    fakes.input.wiggle();
                    tracking_step(app);
                    keep_report(app);
                }
            };
            live(3 * KeptReport::k_rewrite_every.secs);
            const std::optional<FileId> ours = fakes.disk.identity(first);
            if (!ours) return k_no_claim;
            std::size_t files = 0;
            for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file() ? 1 : 0;
            if (files != 1) return k_many_files;

            fs::remove(first);
            if (!write_whole_file(first, other, Placement::only_if_free).ok()) return k_other_failed;
            const bool reused = fakes.disk.identity(first) == ours;
            if (c.reused && *c.reused && !reused) result = k_not_reused;
            if (c.reused && !*c.reused && reused) result = k_kept_number;
            live(KeptReport::k_rewrite_every.secs);
            save_at_exit(app);
            std::ofstream(final_text) << report_text_now(app.window_times, app.current_title, app.segment_start,
                                                         app.is_paused, fakes.clock);
            for (const auto& e : fs::directory_iterator(".")) {
                if (e.is_regular_file()) fs::copy_file(e.path(), seen / e.path().filename());
            }
            if (::chdir(cwd.dir().c_str()) != 0) return k_no_mount;
        }
        unmount(mounted);
        return result;
    });
    if (status == k_no_mount) {
        GTEST_SKIP() << "no " << c.system.name
                     << " image can be made and mounted here (needs root, loop devices and its tools)";
    }
    if (status == k_not_reused) {
        GTEST_SKIP() << c.system.name << " gave the other run's file a number of its own; the case needs the "
                     << "number the run's file had";
    }
    ASSERT_EQ(status, 0) << "22: no claim, 23: the rewrites made more files, 24: the other run failed, "
                         << "25: a held file's number passed on";

    EXPECT_EQ(read_text(seen / fs::path(first)), other) << "the other run's file was overwritten";
    EXPECT_EQ(read_text(seen / fs::path(second)), read_text(final_text))
        << "the run goes on under the next free name, there to the end";
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(seen)) {
        // FUSE keeps a file deleted while open under such a name until the
        // file is let go; it tells the kernel so in its own time.
        const std::string name = e.path().filename().string();
        if (name.rfind(".fuse_hidden", 0) != 0) files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
}

INSTANTIATE_TEST_SUITE_P(Mounts, KeptReportOnRealFileSystems,
                         testing::Values(
                             // Nothing held: ext4 hands the freed number to the next file, as
                             // FAT does on Windows; only the size and time tell them apart.
                             Case{k_ext4, false, true, "Ext4NothingHeldNumberReused"},
                             // Held: the deleted file keeps its number while the run has it.
                             Case{k_ext4, true, false, "Ext4HeldNumberKept"},
                             // Memory cards and sticks, held as on Linux and not as on Windows.
                             Case{k_exfat, true, std::nullopt, "ExfatHeld"},
                             Case{k_exfat, false, std::nullopt, "ExfatNothingHeld"}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace fok
