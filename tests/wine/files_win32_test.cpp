// The Windows whole-file writer, its disk steps and the user's folders
// against the real file system under wine: a taken name stays taken, a
// replaced file is replaced whole whether forced or cached, UTF-8 names
// arrive as the same characters, failures say why and leave no temporary
// file; a file's identity follows the file and not its name, forcing a file
// writes nothing into it, and a removed name is free at once.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/user_folders.h"
#include "support/temp_cwd.h"

namespace fok {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempCwd;

fs::path utf8_path(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

std::optional<FILETIME> last_write_time(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return data.ftLastWriteTime;
}

bool set_last_write_time(const std::wstring& path, FILETIME time) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok;
}

bool same_time(const std::optional<FILETIME>& a, const std::optional<FILETIME>& b) {
    return a && b && CompareFileTime(&*a, &*b) == 0;
}

TEST(FilesWin32, AFreeNameIsClaimedOnceAndThenTaken) {
    TempCwd cwd;
    const std::string name = "20250305_Aktivität.txt";
    const FileWriteResult first = write_whole_file(name, "erster Lauf\n", Placement::only_if_free);
    ASSERT_TRUE(first.ok()) << first.error;
    const FileWriteResult second = write_whole_file(name, "zweiter Lauf\n", Placement::only_if_free);
    EXPECT_EQ(second.kind, FileWriteResult::Kind::name_taken) << second.error;
    EXPECT_EQ(read_text(cwd.dir() / utf8_path(name)), "erster Lauf\n");
    EXPECT_EQ(cwd.files().size(), 1u) << "a temporary file was left behind";
}

TEST(FilesWin32, ReplaceGivesTheWholeNewFile) {
    TempCwd cwd;
    const std::string path = "Übersicht Bericht.txt";
    ASSERT_TRUE(write_whole_file(path, std::string(10000, 'a'), Placement::replace).ok());
    const FileWriteResult again = write_whole_file(path, "kurz\n", Placement::replace);
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(read_text(cwd.dir() / utf8_path(path)), "kurz\n");
    EXPECT_EQ(cwd.files().size(), 1u);
}

TEST(FilesWin32, AbsolutePathWithUmlautsInAFolderName) {
    TempCwd cwd;
    fs::create_directory(cwd.dir() / utf8_path("Größe"));
    const std::u8string folder = (cwd.dir() / utf8_path("Größe")).u8string();
    const std::string path = std::string(folder.begin(), folder.end()) + "\\Übung.txt";
    ASSERT_TRUE(write_whole_file(path, "x\n", Placement::only_if_free).ok());
    EXPECT_EQ(read_text(cwd.dir() / utf8_path("Größe") / utf8_path("Übung.txt")), "x\n");
    EXPECT_EQ(folder_of(path), std::string(folder.begin(), folder.end()));
}

TEST(FilesWin32, FailuresSayWhyAndLeaveNothing) {
    TempCwd cwd;
    const FileWriteResult missing = write_whole_file("fehlt\\bericht.txt", "x\n", Placement::replace);
    EXPECT_EQ(missing.kind, FileWriteResult::Kind::create_failed);
    EXPECT_EQ(missing.error_code, static_cast<int>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(missing.error.empty());

    fs::create_directory(cwd.dir() / "ordner");
    const FileWriteResult folder = write_whole_file("ordner", "x\n", Placement::replace);
    EXPECT_EQ(folder.kind, FileWriteResult::Kind::create_failed);
    EXPECT_TRUE(fs::is_empty(cwd.dir() / "ordner"));
    EXPECT_EQ(cwd.files().size(), 1u) << "a temporary file was left behind";
}

// Each write of the kept report is one of these; the cached one only skips
// the flushes, so what a reader finds under the name must not differ.
class WholeFileWin32 : public testing::TestWithParam<Durability> {};

TEST_P(WholeFileWin32, EveryWriteLeavesTheWholeNewFileAloneUnderItsName) {
    TempCwd cwd;
    Disk& disk = system_disk();
    const std::string name = "20250305_Aktivität.txt";
    // Long, short, long: bytes written into the old file rather than a new
    // one would leave the old tail behind the short text.
    const std::string texts[] = {"Gesamtzeit: 01:00:00\n" + std::string(100000, 'a') + "\n", "Gesamtzeit: 01:00:10\n",
                                 std::string(70000, 'b')};
    Placement placement = Placement::only_if_free;
    std::optional<FileId> before;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        const FileWriteResult result = write_whole_file(disk, name, text, placement, GetParam());
        ASSERT_TRUE(result.ok()) << result.error;
        // Sizes first: a failure shows them instead of 100 kB of text.
        const std::string on_disk = read_text(cwd.dir() / utf8_path(name));
        EXPECT_EQ(on_disk.size(), text.size());
        EXPECT_TRUE(on_disk == text) << "starts: " << on_disk.substr(0, 40);
        EXPECT_EQ(cwd.files().size(), 1u) << "a temporary file was left behind";
        // Hidden only while it was incomplete: the user must find the report.
        const DWORD attributes = GetFileAttributesW((cwd.dir() / utf8_path(name)).wstring().c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
        ASSERT_TRUE(result.state) << "a written file must say which file it is";
        EXPECT_EQ(result.state, disk.state(name));
        EXPECT_EQ(result.state->size, text.size());
        EXPECT_NE(result.state->id, before) << "the name must now stand for the new file";
        before = result.state->id;
        placement = Placement::replace;
    }
}

INSTANTIATE_TEST_SUITE_P(Durabilities, WholeFileWin32, testing::Values(Durability::cached, Durability::forced),
                         [](const testing::TestParamInfo<Durability>& info) {
                             return info.param == Durability::cached ? "cached" : "forced";
                         });

TEST(DiskWin32, IdentityFollowsTheFileNotItsName) {
    TempCwd cwd;
    Disk& disk = system_disk();
    EXPECT_FALSE(disk.identity("fehlt.txt"));
    EXPECT_FALSE(disk.identity("fehlt\\bericht.txt"));

    const std::string name = "Übersicht.txt";
    ASSERT_TRUE(write_whole_file(disk, name, "eins\n", Placement::only_if_free, Durability::cached).ok());
    const std::optional<FileId> first = disk.identity(name);
    ASSERT_TRUE(first);
    EXPECT_EQ(disk.identity(name), first) << "asked twice about one file";
    const std::u8string absolute = (cwd.dir() / utf8_path(name)).u8string();
    EXPECT_EQ(disk.identity(std::string(absolute.begin(), absolute.end())), first) << "the same file by its full path";

    // What is written into the file does not make it another file, but it
    // is no longer as our write left it.
    const std::optional<FileState> as_written = disk.state(name);
    ASSERT_TRUE(as_written);
    EXPECT_EQ(as_written->size, 5u);
    EXPECT_EQ(disk.state(name), as_written) << "asked twice about one unchanged file";
    // Later than our write even where the clock is coarse (FAT keeps two
    // seconds), as a write by someone else some time after ours would be.
    FILETIME later{};
    later.dwLowDateTime = static_cast<DWORD>(as_written->written + 30'000'000);
    later.dwHighDateTime = static_cast<DWORD>((as_written->written + 30'000'000) >> 32);
    { std::ofstream(cwd.dir() / utf8_path(name), std::ios::app | std::ios::binary) << "zwei\n"; }
    ASSERT_EQ(read_text(cwd.dir() / utf8_path(name)), "eins\nzwei\n");
    EXPECT_EQ(disk.identity(name), first);
    const std::optional<FileState> appended = disk.state(name);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->size, 10u);
    ASSERT_TRUE(set_last_write_time((cwd.dir() / utf8_path(name)).wstring(), later));
    const std::optional<FileState> touched = disk.state(name);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->written, as_written->written + 30'000'000) << "the time as the file system keeps it";

    ASSERT_TRUE(write_whole_file(disk, "andere.txt", "x\n", Placement::only_if_free, Durability::cached).ok());
    const std::optional<FileId> other = disk.identity("andere.txt");
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->volume, first->volume) << "one folder, one volume";

    // Taken by the user elsewhere: the file keeps its identity under the new
    // name, and the old name stands for nothing.
    ASSERT_TRUE(MoveFileW((cwd.dir() / utf8_path(name)).wstring().c_str(), L"umbenannt.txt"));
    EXPECT_EQ(disk.identity("umbenannt.txt"), first);
    EXPECT_FALSE(disk.identity(name));
}

// Whether a file still holds what the run wrote: only the very bytes count,
// read past a holder that shares reading, and never a folder.
TEST(DiskWin32, ReadsAsOnlyTheVeryBytes) {
    TempCwd cwd;
    Disk& disk = system_disk();
    const std::string ours = "Gesamtzeit: 00:00:10\nEditor: 00:00:10\n";
    ASSERT_TRUE(write_whole_file(disk, "Übersicht.txt", ours, Placement::only_if_free, Durability::cached).ok());
    const std::string long_text(200 * 1024 + 7, 'x');
    ASSERT_TRUE(write_whole_file(disk, "lang.txt", long_text, Placement::only_if_free, Durability::cached).ok());
    std::string one_other = ours;
    one_other[one_other.size() - 2] = '1';
    std::string long_other = long_text;
    long_other.back() = 'y';
    ASSERT_TRUE(CreateDirectoryW(L"ordner", nullptr));
    const HANDLE holder = CreateFileW(L"Übersicht.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        std::string path;
        std::string contents;
        bool expected;
    } const cases[] = {
        {"the same, held by a reader", "Übersicht.txt", ours, true},
        {"one byte other", "Übersicht.txt", one_other, false},
        {"shorter", "Übersicht.txt", ours.substr(0, ours.size() - 1), false},
        {"long, the same", "lang.txt", long_text, true},
        {"long, the last byte other", "lang.txt", long_other, false},
        {"missing", "fehlt.txt", ours, false},
        {"a folder", "ordner", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(disk.reads_as(c.path, c.contents), c.expected) << c.name;
    CloseHandle(holder);
}

TEST(DiskWin32, ForcingAFileWritesNothingIntoIt) {
    TempCwd cwd;
    Disk& disk = system_disk();
    const std::string text = "Gesamtzeit: 00:00:10\nEditor: 00:00:10\n";
    ASSERT_TRUE(write_whole_file(disk, "bericht.txt", text, Placement::only_if_free, Durability::cached).ok());
    // Long ago, so that any write at all, even within the clock's tick,
    // shows as a changed time.
    const FILETIME long_ago{0x936ec000u, 0x01d5c0ffu};  // 2020-01-02 00:00 UTC
    ASSERT_TRUE(set_last_write_time(L"bericht.txt", long_ago));
    ASSERT_TRUE(same_time(last_write_time(L"bericht.txt"), long_ago));
    const std::optional<FileId> id = disk.identity("bericht.txt");

    const std::optional<FileState> state = disk.state("bericht.txt");

    EXPECT_TRUE(disk.force_file("bericht.txt").ok());
    EXPECT_TRUE(same_time(last_write_time(L"bericht.txt"), long_ago)) << "the file's time says it was written";
    EXPECT_EQ(read_text(cwd.dir() / "bericht.txt"), text);
    EXPECT_EQ(disk.identity("bericht.txt"), id);
    EXPECT_EQ(disk.state("bericht.txt"), state) << "forcing must leave the file as our write left it";

    // A reader that lets others write (an editor showing the report) is not
    // in the way.
    const HANDLE reader =
        CreateFileW(L"bericht.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(disk.force_file("bericht.txt").ok());
    CloseHandle(reader);

    for (const char* missing : {"fehlt.txt", "fehlt\\bericht.txt"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(disk.force_file(missing).ok());
    }
    EXPECT_FALSE(fs::exists(cwd.dir() / "fehlt.txt")) << "forcing a missing file made it";
}

TEST(DiskWin32, RemoveTakesTheFileAndFreesItsNameAtOnce) {
    TempCwd cwd;
    Disk& disk = system_disk();
    ASSERT_TRUE(write_whole_file(disk, "bericht.txt", "x\n", Placement::only_if_free, Durability::cached).ok());
    {
        // The run holds its file while it keeps it; that must not keep the
        // name from the next claim once the file is gone.
        const std::unique_ptr<Disk::Hold> held = disk.hold("bericht.txt");
        ASSERT_TRUE(held);
        EXPECT_TRUE(disk.remove("bericht.txt"));
        EXPECT_FALSE(fs::exists(cwd.dir() / "bericht.txt"));
        EXPECT_FALSE(disk.identity("bericht.txt"));
        const FileWriteResult again =
            write_whole_file(disk, "bericht.txt", "neu\n", Placement::only_if_free, Durability::cached);
        EXPECT_TRUE(again.ok()) << again.error;
    }
    EXPECT_EQ(read_text(cwd.dir() / "bericht.txt"), "neu\n");

    fs::create_directory(cwd.dir() / "ordner");
    EXPECT_FALSE(disk.remove("fehlt.txt"));
    EXPECT_FALSE(disk.remove("ordner")) << "only files are removed";
    EXPECT_TRUE(fs::is_directory(cwd.dir() / "ordner"));
}

// A report another program holds open without letting it be deleted (a
// spreadsheet, a virus scanner): the replace is refused, whether or not the
// holder lets others write, and the file under that name stays as it was,
// whole and the same file.
struct HeldOpen {
    const char* name;
    DWORD share;
    friend void PrintTo(const HeldOpen& c, std::ostream* os) { *os << c.name; }
};

class HeldFileWin32 : public testing::TestWithParam<HeldOpen> {};

TEST_P(HeldFileWin32, RefusesReplacementAndStaysWhole) {
    TempCwd cwd;
    Disk& disk = system_disk();
    for (const Durability durability : {Durability::forced, Durability::cached}) {
        SCOPED_TRACE(durability == Durability::forced ? "forced" : "cached");
        ASSERT_TRUE(write_whole_file(disk, "bericht.txt", "alt\n", Placement::replace, durability).ok());
        const std::optional<FileId> before = disk.identity("bericht.txt");
        ASSERT_TRUE(before);
        const HANDLE holder = CreateFileW(L"bericht.txt", GENERIC_READ, GetParam().share, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        const FileWriteResult held = write_whole_file(disk, "bericht.txt", "neu\n", Placement::replace, durability);
        EXPECT_EQ(held.kind, FileWriteResult::Kind::refused) << held.error_code << " " << held.error;
        EXPECT_FALSE(held.error.empty()) << "the user is told why";
        // Read through the holder's own handle: what it has open is the file
        // it opened, unharmed.
        char bytes[16] = {};
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(holder, bytes, sizeof bytes, &got, nullptr));
        EXPECT_EQ(std::string(bytes, got), "alt\n");
        CloseHandle(holder);
        EXPECT_EQ(read_text(cwd.dir() / "bericht.txt"), "alt\n");
        EXPECT_EQ(disk.identity("bericht.txt"), before) << "another file took the name";
        EXPECT_EQ(cwd.files().size(), 1u) << "a temporary file was left behind";
        EXPECT_TRUE(write_whole_file(disk, "bericht.txt", "neu\n", Placement::replace, durability).ok())
            << "let go, it is replaced";
        EXPECT_EQ(read_text(cwd.dir() / "bericht.txt"), "neu\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldFileWin32,
                         testing::Values(HeldOpen{"SharingRead", FILE_SHARE_READ},
                                         HeldOpen{"SharingReadAndWrite", FILE_SHARE_READ | FILE_SHARE_WRITE}),
                         [](const testing::TestParamInfo<HeldOpen>& info) { return info.param.name; });

// What a crash between writing and moving left: our temporary files older
// than a day go when a report is next written beside them, and only those.
TEST(FilesWin32, StaleTemporaryFilesOfOursGoWhenAReportIsWrittenBesideThem) {
    TempCwd cwd;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto shifted = [&now](std::chrono::hours back) {
        const std::uint64_t t = ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
                                static_cast<std::uint64_t>(std::chrono::seconds(back).count()) * 10'000'000u;
        return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
    };
    const FILETIME old = shifted(k_stale_temporary_age + std::chrono::hours(1));
    const FILETIME young = shifted(k_stale_temporary_age - std::chrono::hours(1));
    const auto make = [](const std::wstring& name, FILETIME when, DWORD attributes) {
        std::ofstream(fs::path(name), std::ios::binary) << "Gesamtzeit: 00:00:01\n";
        EXPECT_TRUE(set_last_write_time(name, when));
        EXPECT_TRUE(SetFileAttributesW(name.c_str(), attributes));
    };
    make(L".fokulator-0123456789abcdef.tmp", old, FILE_ATTRIBUTE_NORMAL);
    make(L".fokulator-00000000ffffffff.tmp", old, FILE_ATTRIBUTE_HIDDEN);  // cut off while incomplete
    make(L".fokulator-fedcba9876543210.tmp", young, FILE_ATTRIBUTE_NORMAL);
    make(L".fokulator-0123456789abcde.tmp", old, FILE_ATTRIBUTE_NORMAL);
    make(L"fokulator-0123456789abcdef.tmp", old, FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(CreateDirectoryW(L".fokulator-1111111111111111.tmp", nullptr));

    ASSERT_TRUE(write_whole_file("bericht.txt", "Gesamtzeit: 00:00:02\n", Placement::replace).ok());

    EXPECT_FALSE(fs::exists(cwd.dir() / ".fokulator-0123456789abcdef.tmp"));
    EXPECT_FALSE(fs::exists(cwd.dir() / ".fokulator-00000000ffffffff.tmp"));
    EXPECT_TRUE(fs::exists(cwd.dir() / ".fokulator-fedcba9876543210.tmp")) << "younger than a day";
    EXPECT_TRUE(fs::exists(cwd.dir() / ".fokulator-0123456789abcde.tmp")) << "not our name";
    EXPECT_TRUE(fs::exists(cwd.dir() / "fokulator-0123456789abcdef.tmp")) << "not our name";
    EXPECT_TRUE(fs::is_directory(cwd.dir() / ".fokulator-1111111111111111.tmp"));
    EXPECT_EQ(read_text(cwd.dir() / "bericht.txt"), "Gesamtzeit: 00:00:02\n");
}

TEST(FilesWin32, FolderOfKnowsDrivesAndBothSeparators) {
    EXPECT_EQ(folder_of("bericht.txt"), ".");
    EXPECT_EQ(folder_of("C:\\bericht.txt"), "C:\\");
    EXPECT_EQ(folder_of("C:bericht.txt"), "C:");
    EXPECT_EQ(folder_of("C:\\Users\\anna/Dokumente\\b.txt"), "C:\\Users\\anna/Dokumente");
}

TEST(UserFoldersWin32, DocumentsAndWorkingFolderExist) {
    TempCwd cwd;
    const std::optional<std::string> documents = documents_folder();
    ASSERT_TRUE(documents);
    EXPECT_TRUE(fs::is_directory(utf8_path(*documents))) << *documents;
    const std::optional<std::string> here = working_folder();
    ASSERT_TRUE(here);
    EXPECT_TRUE(fs::equivalent(utf8_path(*here), cwd.dir())) << *here;
}

}  // namespace
}  // namespace fok
