// The Windows whole-file writer and the user's folders against the real file
// system under wine: a taken name stays taken, a replaced file is replaced
// whole, UTF-8 names arrive as the same characters, failures say why and
// leave no temporary file.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/user_folders.h"
#include "support/temp_cwd.h"

namespace fok {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempCwd;

fs::path utf8_path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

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
